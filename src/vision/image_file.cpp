#include "vision/image_file.hpp"

#include "vision/image_codecs.hpp"
#include "vision/image_header.hpp"
#include "vision/jpeg_decode.hpp"
#include "platform/files.hpp"

#include <opencv2/imgcodecs.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

namespace orvane::vision {
namespace {

// Bigger files (no photo is) go to readers that decode as they read, and are not held whole.
constexpr off_t MOST_DIRECT_BYTES = off_t{256} << 20;
// Read in steps of this much, so a deadline is noticed within milliseconds.
constexpr std::size_t READ_STEP = std::size_t{1} << 20;

// A plain JPEG read as grey or colour goes to libjpeg-turbo directly, at half OpenCV's
// cost for the same pixels (vision/jpeg_decode.hpp); false for anything else, or anything
// it refuses, which OpenCV then reads.
std::optional<JpegColour> direct_colour(int flags) {
    if (flags == cv::IMREAD_GRAYSCALE) return JpegColour::Grey;
    if (flags == cv::IMREAD_COLOR) return JpegColour::Bgr;
    return std::nullopt;
}

bool direct_jpeg(const std::filesystem::path& path, int flags, cv::Mat& picture) {
    std::optional<JpegColour> colour = direct_colour(flags);
    return colour && read_plain_jpeg(path, *colour, picture);
}

}  // namespace

bool read_whole_file(const std::filesystem::path& path, std::vector<unsigned char>& bytes,
                     std::chrono::steady_clock::time_point stop_at) {
    int descriptor = platform::open_file(path, O_RDONLY | platform::OPEN_NON_BLOCKING);  // a pipe must not hold the thread
    if (descriptor < 0) return false;
    std::optional<platform::FileStatus> status = platform::descriptor_status(descriptor);
    bool whole = status && status->regular && status->size <= MOST_DIRECT_BYTES;
    if (whole) bytes.resize(std::size_t(status->size));
    for (std::size_t done = 0; whole && done < bytes.size();) {
        if (std::chrono::steady_clock::now() > stop_at) {
            whole = false;
            break;
        }
        ssize_t count = ::read(descriptor, bytes.data() + done, std::min(READ_STEP, bytes.size() - done));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) whole = false;
        else done += std::size_t(count);
    }
    ::close(descriptor);
    return whole;
}

cv::Mat decode_image(std::span<const unsigned char> encoded, int flags) {
    cv::Mat picture;
    std::optional<JpegColour> colour = direct_colour(flags);
    if (colour && decode_jpeg(encoded, {.colour = *colour, .refuse_exif = true}, picture)) return picture;
    std::optional<ImageSize> size = declared_image_size(encoded);
    if (!size || !within_pixel_limit(size->width, size->height)) return {};
    return codecs::decode(encoded, flags);
}

bool read_plain_jpeg(const std::filesystem::path& path, JpegColour colour, cv::Mat& picture) {
    thread_local std::vector<unsigned char> bytes;  // kept: no fresh pages per file
    if (!read_whole_file(path, bytes) || bytes.size() < 2 || bytes[0] != 0xff || bytes[1] != 0xd8) return false;
    return decode_jpeg(bytes, {.colour = colour, .refuse_exif = true}, picture);
}

void read_image(const std::filesystem::path& path, int flags, cv::Mat& picture) {
    // imread warns on the console about files it cannot open; a missing file is an
    // ordinary answer here, so it never gets that far. Only files OpenCV recognises by
    // their first bytes have their header read, as OpenCV would decode nothing else.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) {
        picture.release();
        return;
    }
    if (direct_jpeg(path, flags, picture)) return;
    std::optional<ImageSize> size;
    if (codecs::can_read(path)) size = declared_image_size(path);
    if (size && within_pixel_limit(size->width, size->height))
        picture = codecs::read(path, flags);
    else
        picture.release();
}

cv::Mat read_image(const std::filesystem::path& path, int flags) {
    cv::Mat picture;
    read_image(path, flags, picture);
    return picture;
}

}  // namespace orvane::vision
