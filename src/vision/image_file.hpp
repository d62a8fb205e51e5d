#pragma once
#include "vision/jpeg_decode.hpp"

#include <opencv2/core/mat.hpp>

#include <filesystem>

namespace orvane::vision {

// Decodes an image file with OpenCV's `imread` and `flags` (IMREAD_GRAYSCALE,
// IMREAD_COLOR, ...). A path that is no readable regular file, data that no decoder
// takes, or a picture whose header declares no size or more than MAX_IMAGE_PIXELS
// (vision/image_header.hpp) gives an empty matrix, quietly, without decoding. Plain JPEGs
// read as grey or colour are decoded by libjpeg-turbo directly, to the same pixels.
cv::Mat read_image(const std::filesystem::path& path, int flags);
// The same into `picture`, whose buffer is reused when the decoded picture has its size
// and type (see decode_jpeg): for a thread that reads many thumbnails.
void read_image(const std::filesystem::path& path, int flags, cv::Mat& picture);

// A JPEG file without an Exif block decoded by libjpeg-turbo directly as `colour` (the
// route read_image takes for it); false, with `picture` undefined, for any other file and
// for data decode_jpeg refuses.
bool read_plain_jpeg(const std::filesystem::path& path, JpegColour colour, cv::Mat& picture);

}  // namespace orvane::vision
