#pragma once
// Reads files back with exiftool, a reader written elsewhere, so that what the tests check
// is what other programs see.
#include "json/json.hpp"

#include <filesystem>

namespace orvane::testing {

// Every tag exiftool finds in the file, by group and name ("XMP-xmp:Rating"), as its JSON
// listing gives them; list-valued tags come as arrays.
json::Object exiftool_tags(const std::filesystem::path& file);

}  // namespace orvane::testing
