#include "vision/image_file.hpp"

#include "vision/image_header.hpp"
#include "vision/jpeg_decode.hpp"

#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

namespace orvane::vision {
namespace {

// Bigger files (no photo is) go to OpenCV, which reads as it decodes, and are not held whole.
constexpr std::uintmax_t MOST_DIRECT_BYTES = 256u << 20;

// A plain JPEG read as grey or colour goes to libjpeg-turbo directly, at half OpenCV's
// cost for the same pixels (vision/jpeg_decode.hpp); anything else, or anything it
// refuses, to OpenCV.
std::optional<cv::Mat> direct_jpeg(const std::filesystem::path& path, int flags) {
    if (flags != cv::IMREAD_GRAYSCALE && flags != cv::IMREAD_COLOR) return std::nullopt;
    std::error_code unreadable;
    if (std::filesystem::file_size(path, unreadable) > MOST_DIRECT_BYTES || unreadable) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (file.get() != 0xff || file.get() != 0xd8) return std::nullopt;
    file.seekg(0);
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    JpegColour colour = flags == cv::IMREAD_GRAYSCALE ? JpegColour::Grey : JpegColour::Bgr;
    return decode_jpeg(bytes, {.colour = colour, .refuse_exif = true});
}

}  // namespace

cv::Mat read_image(const std::filesystem::path& path, int flags) {
    // imread warns on the console about files it cannot open; a missing file is an
    // ordinary answer here, so it never gets that far. Only files OpenCV recognises by
    // their first bytes have their header read, as OpenCV would decode nothing else.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) return {};
    if (std::optional<cv::Mat> picture = direct_jpeg(path, flags)) return std::move(*picture);
    if (!cv::haveImageReader(path.string())) return {};
    std::optional<ImageSize> size = declared_image_size(path);
    if (!size || !within_pixel_limit(size->width, size->height)) return {};
    return cv::imread(path.string(), flags);
}

}  // namespace orvane::vision
