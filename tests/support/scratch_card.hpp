#pragma once
// Memory cards for the ingest's tests and benchmark: folders in the layout cameras write
// (DCIM/100CANON/IMG_0001.JPG), holding photos whose pixels differ with a seed, so that
// no two files share their content.
#include "support/exif_tags.hpp"

#include <filesystem>
#include <string>

namespace orvane::testing {

// A JPEG of `width` x `height` noise from `seed`; `quality` sets its size on disk.
void write_card_jpeg(const std::filesystem::path& file, unsigned seed, int width = 320, int height = 240,
                     int quality = 90);

// A small DNG of noise from `seed`.
void write_card_dng(const std::filesystem::path& file, unsigned seed);

// The same, with the tags of a shot (see shot_tags).
void write_tagged_jpeg(const std::filesystem::path& file, unsigned seed, const ExifTags& tags);
void write_tagged_dng(const std::filesystem::path& file, unsigned seed, const ExifTags& tags);

// Every regular file below `folder`, relative, forward slashes, sorted.
std::vector<std::string> files_below(const std::filesystem::path& folder);

}  // namespace orvane::testing
