#pragma once
// The three ways a thumbnail is made, each answering the JPEG's bytes: libvips for
// ordinary photos, OpenCV's codecs when libvips cannot read one, and LibRaw for camera
// RAW files. Every route decodes at reduced scale where the format allows it and
// refuses pictures larger than MAX_IMAGE_PIXELS before decoding them.
#include "failures.hpp"
#include "vision/image_header.hpp"
#include "vision/jpeg_encode.hpp"

#include <opencv2/core.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane::thumbnails {

using JpegBytes = std::vector<unsigned char>;

// When a decode is stopped. Every read of the source and every step of libvips's pipeline
// checks it, so neither a file that never ends (a huge sparse file, which libvips's format
// sniffing would read to its end) nor a slow picture holds a server thread for long.
using Deadline = std::chrono::steady_clock::time_point;
// Raises DecodeTimeout naming `source` once `deadline` has passed.
void check_deadline(Deadline deadline, const std::filesystem::path& source);

using vision::MAX_IMAGE_PIXELS;
using vision::within_pixel_limit;
// Raises DecodeError for a picture of more than MAX_IMAGE_PIXELS.
void check_pixel_limit(long long width, long long height);

// The libraries as they name themselves in console lines and failure texts.
std::string vips_name();
std::string codec_name();
std::string libraw_name();

using vision::vips_available;

// libvips: the longer side becomes `size` (small pictures are enlarged), turned upright
// by the EXIF or TIFF orientation; JPEG quality 90.
JpegBytes vips_thumbnail(const std::filesystem::path& source, int size, Deadline deadline);

// OpenCV: decoded at reduced scale where JPEG allows, fitted within size x size without
// enlarging, turned upright by the EXIF orientation; JPEG quality 85.
JpegBytes codec_thumbnail(const std::filesystem::path& source, int size, Deadline deadline);

// LibRaw: the camera's embedded JPEG preview when its longer side reaches `size`, else
// the sensor data developed at half size with the camera's white balance, fitted within
// size x size without enlarging; upright by the file's orientation; JPEG quality 90.
JpegBytes raw_thumbnail(const std::filesystem::path& source, int size, Deadline deadline);

// Shared by the routes.
using PictureSize = vision::ImageSize;
// The size a header declares, read without decoding: by libvips, or from the fixed
// fields of the formats only OpenCV reads; nothing when neither can tell.
std::optional<PictureSize> declared_size(const std::filesystem::path& source, Deadline deadline);
// The largest JPEG reduction (8, 4 or 2; else 1) that divides `ratio` or less, where
// `ratio` is how many times the wanted size fits in the picture; and OpenCV's read
// flag for it.
int draft_scale(int ratio);
int reduced_read_flag(int scale);
// The picture fitted within size x size, keeping its aspect ratio and never enlarging.
cv::Mat fit_within(const cv::Mat& picture, int size);
// The JPEG qualities of the cached thumbnails: the libvips and RAW routes write 90; the
// codec fallback, which only serves files libvips cannot read, 85.
inline constexpr int THUMBNAIL_JPEG_QUALITY = 90;
inline constexpr int FALLBACK_JPEG_QUALITY = 85;

using vision::encode_jpeg;

}  // namespace orvane::thumbnails
