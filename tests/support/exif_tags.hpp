#pragma once
// Camera tags written into test photos by exiftool, a writer nobody here wrote, so that
// the readers are tested against files as a camera or an editor leaves them.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace orvane::testing {

using ExifTags = std::vector<std::pair<std::string, std::string>>;  // exiftool tag name, value

// Writes the tags in place; a failure of exiftool fails the test that asked. `charset` is
// the character set exiftool stores EXIF text in (its "exif" charset), UTF-8 unless named.
void write_exif_tags(const std::filesystem::path& file, const ExifTags& tags, const std::string& charset = "");

// The tags of a shot: DateTimeOriginal "YYYY:MM:DD HH:MM:SS", SubSecTimeOriginal and the
// body (Make, Model, SerialNumber).
ExifTags shot_tags(const std::string& date_time, const std::string& sub_seconds, const std::string& model,
                   const std::string& serial = "1001");

}  // namespace orvane::testing
