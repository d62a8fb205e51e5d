#pragma once
// A photo at full size, or reduced by a power of two, upright, decoded whole into memory:
// what the loupe's tiles are cut from; and the parts of an upright JPEG that a first view
// at full size is cut from before the whole frame is decoded (the rows above a part are
// skipped, which costs their entropy decoding but not the rest).
#include "services/thumbnails/thumbnail_routes.hpp"

#include <opencv2/core.hpp>

namespace orvane::thumbnails {

// libvips: decoded at 1/scale (shrink-on-load where the format allows), upright by the
// orientation tag, 8-bit BGR.
cv::Mat vips_full_view(const std::filesystem::path& source, int scale, Deadline deadline);

// The full-size frame of a JPEG stored upright (orientation 1 or none), whose parts can be
// decoded alone; nothing for any other picture.
std::optional<PictureSize> upright_jpeg_size(const std::filesystem::path& source, Deadline deadline);

// One part of such a JPEG at full size, 8-bit BGR, decoded alone: the rows above it are
// skipped and only the block columns it spans are decoded. Empty when the direct decoder
// refuses the data (then the whole frame is decoded as for any picture).
cv::Mat jpeg_part(const std::filesystem::path& source, cv::Rect part, Deadline deadline);

// LibRaw: the camera's largest embedded JPEG preview, else the sensor data developed at
// half size; upright by the file's orientation, then reduced to 1/scale; 8-bit BGR.
cv::Mat raw_full_view(const std::filesystem::path& source, int scale, Deadline deadline);

// The picture reduced to 1/scale (scale 1 gives it back unchanged).
cv::Mat reduced(const cv::Mat& picture, int scale);

}  // namespace orvane::thumbnails
