#pragma once
// A photo at full size, or reduced by a power of two, upright, decoded whole into memory:
// what the loupe's tiles are cut from. A tile of a JPEG cannot be decoded alone (its rows
// depend on every row above), so the picture is decoded once and every tile of the view
// is a crop of it.
#include "services/thumbnails/thumbnail_routes.hpp"

#include <opencv2/core.hpp>

namespace orvane::thumbnails {

// libvips: decoded at 1/scale (shrink-on-load where the format allows), upright by the
// orientation tag, 8-bit BGR.
cv::Mat vips_full_view(const std::filesystem::path& source, int scale, Deadline deadline);

// LibRaw: the camera's largest embedded JPEG preview, else the sensor data developed at
// half size; upright by the file's orientation, then reduced to 1/scale; 8-bit BGR.
cv::Mat raw_full_view(const std::filesystem::path& source, int scale, Deadline deadline);

// The picture reduced to 1/scale (scale 1 gives it back unchanged).
cv::Mat reduced(const cv::Mat& picture, int scale);

}  // namespace orvane::thumbnails
