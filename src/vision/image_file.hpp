#pragma once
#include "vision/jpeg_decode.hpp"

#include <opencv2/core/mat.hpp>

#include <chrono>
#include <filesystem>
#include <span>
#include <vector>

namespace orvane::vision {

// Decodes an image file with OpenCV's `imread` and `flags` (IMREAD_GRAYSCALE,
// IMREAD_COLOR, ...). A path that is no readable regular file, data that no decoder
// takes, or a picture whose header declares no size or more than MAX_IMAGE_PIXELS
// (vision/image_header.hpp) gives an empty matrix, quietly, without decoding. Plain JPEGs
// read as grey or colour are decoded by libjpeg-turbo directly, to the same pixels.
// Raises DecodeError when another picture needs OpenCV's codecs and they cannot be
// loaded (vision/image_codecs.hpp).
cv::Mat read_image(const std::filesystem::path& path, int flags);
// The same into `picture`, whose buffer is reused when the decoded picture has its size
// and type (see decode_jpeg): for a thread that reads many thumbnails.
void read_image(const std::filesystem::path& path, int flags, cv::Mat& picture);

// The same for encoded bytes held in memory (a thumbnail just made): the pixels
// read_image gives for a file of these bytes.
cv::Mat decode_image(std::span<const unsigned char> encoded, int flags);

// A JPEG file without an Exif block decoded by libjpeg-turbo directly as `colour` (the
// route read_image takes for it); false, with `picture` undefined, for any other file and
// for data decode_jpeg refuses.
bool read_plain_jpeg(const std::filesystem::path& path, JpegColour colour, cv::Mat& picture);

// The whole regular file into `bytes`, read in steps between which `stop_at` is checked;
// false for a file that cannot be read, is larger than any photo (256 MB: such files
// are for readers that decode as they read) or is still being read at `stop_at`.
bool read_whole_file(const std::filesystem::path& path, std::vector<unsigned char>& bytes,
                     std::chrono::steady_clock::time_point stop_at = std::chrono::steady_clock::time_point::max());

}  // namespace orvane::vision
