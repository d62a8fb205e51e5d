#include "vision/image_file.hpp"

#include "vision/image_header.hpp"

#include <opencv2/imgcodecs.hpp>

#include <system_error>

namespace orvane::vision {

cv::Mat read_image(const std::filesystem::path& path, int flags) {
    // imread warns on the console about files it cannot open; a missing file is an
    // ordinary answer here, so it never gets that far. Only files OpenCV recognises by
    // their first bytes have their header read, as OpenCV would decode nothing else.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored) || !cv::haveImageReader(path.string())) return {};
    std::optional<ImageSize> size = declared_image_size(path);
    if (!size || !within_pixel_limit(size->width, size->height)) return {};
    return cv::imread(path.string(), flags);
}

}  // namespace orvane::vision
