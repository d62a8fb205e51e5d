#pragma once
// Camera-sized photos for benchmarks, made from a small fixture photo.
#include <opencv2/core.hpp>

#include <filesystem>

namespace orvane::testing {

// The fixture enlarged to `size` with sensor-like grain added, so that it compresses (and
// weighs) like a real camera photo of that size.
cv::Mat real_sized_photo(const std::filesystem::path& fixture, cv::Size size);

// Adds grain as a camera sensor does (Gaussian, sigma 6) to an 8-bit photo.
void add_sensor_grain(cv::Mat& photo);

}  // namespace orvane::testing
