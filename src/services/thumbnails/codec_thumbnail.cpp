// The OpenCV route for pictures libvips cannot read, and the OpenCV steps the RAW route
// shares with it: fitting in the box and encoding.
#include "services/thumbnails/full_view.hpp"
#include "services/thumbnails/thumbnail_routes.hpp"
#include "vision/image_codecs.hpp"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace orvane::thumbnails {
namespace {

bool starts_like_jpeg(const std::filesystem::path& source) {
    char magic[3] = {};
    std::ifstream(source, std::ios::binary).read(magic, sizeof magic);
    return magic[0] == '\xff' && magic[1] == '\xd8' && magic[2] == '\xff';
}

int read_flags(int scale) {
    // Any colour: grey stays grey, colour pictures come as three channels (alpha dropped).
    return cv::IMREAD_ANYCOLOR | reduced_read_flag(scale);
}

}  // namespace

std::string codec_name() { return "OpenCV " CV_VERSION; }

int draft_scale(int ratio) {
    for (int scale : {8, 4, 2})
        if (ratio >= scale) return scale;
    return 1;
}

int reduced_read_flag(int scale) {
    switch (scale) {
        case 2: return cv::IMREAD_REDUCED_GRAYSCALE_2;
        case 4: return cv::IMREAD_REDUCED_GRAYSCALE_4;
        case 8: return cv::IMREAD_REDUCED_GRAYSCALE_8;
        default: return 0;
    }
}

cv::Mat fit_within(const cv::Mat& picture, int size) {
    int longer = std::max(picture.cols, picture.rows);
    if (longer <= size) return picture;
    auto side = [&](int length) { return std::max(1, int(std::lround(double(length) * size / longer))); };
    cv::Mat fitted;
    cv::resize(picture, fitted, cv::Size(side(picture.cols), side(picture.rows)), 0, 0, cv::INTER_AREA);
    return fitted;
}

cv::Mat reduced(const cv::Mat& picture, int scale) {
    if (scale <= 1) return picture;
    return fit_within(picture, (std::max(picture.cols, picture.rows) + scale - 1) / scale);
}

JpegBytes codec_thumbnail(const std::filesystem::path& source, int size, Deadline deadline) {
    // A picture whose size cannot be known before decoding is not decoded: its size could
    // be anything. What OpenCV does not recognise is not asked about.
    if (!vision::codecs::can_read(source)) throw DecodeError("cannot decode '" + source.string() + "'");
    std::optional<PictureSize> declared = declared_size(source, deadline);
    if (!declared) throw DecodeError("the picture's size cannot be read from its header, so it is not decoded");
    check_pixel_limit(declared->width, declared->height);
    // Only JPEG decodes at reduced scale, to a picture that still covers size x size;
    // other formats are read whole.
    int scale = starts_like_jpeg(source)
                    ? draft_scale(std::min(declared->width, declared->height) / size)
                    : 1;
    // OpenCV cannot be stopped once it decodes; its work is bounded by the pixel limit,
    // and it does not start when the time is already spent.
    check_deadline(deadline, source);
    try {
        cv::Mat picture = vision::codecs::read(source, read_flags(scale));
        if (picture.empty()) throw DecodeError("cannot decode '" + source.string() + "'");
        return encode_jpeg(fit_within(picture, size), FALLBACK_JPEG_QUALITY);
    } catch (const cv::Exception& failure) {
        throw DecodeError(failure.err);
    }
}

}  // namespace orvane::thumbnails
