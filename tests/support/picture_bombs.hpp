#pragma once
// Small files that claim huge pictures.
#include <filesystem>

namespace orvane::testing {

// An 8-bit run-length BMP of width x height whose data is only an end-of-picture mark:
// about a kilobyte, which OpenCV would decode by filling every pixel.
void write_run_length_bitmap(const std::filesystem::path& file, int width, int height);

}  // namespace orvane::testing
