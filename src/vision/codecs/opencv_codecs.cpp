// The library that holds every call into OpenCV's codecs, loaded by vision/image_codecs.cpp.
#include "vision/codecs/codec_table.hpp"

#include <opencv2/imgcodecs.hpp>

namespace orvane::vision::codecs {
namespace {

bool can_read(const std::string& path) { return cv::haveImageReader(path); }

cv::Mat read(const std::string& path, int flags) { return cv::imread(path, flags); }

cv::Mat decode(std::span<const unsigned char> encoded, int flags) {
    return cv::imdecode(cv::Mat(1, int(encoded.size()), CV_8U, const_cast<unsigned char*>(encoded.data())), flags);
}

constexpr CodecTable TABLE{can_read, read, decode};

}  // namespace
}  // namespace orvane::vision::codecs

extern "C" __attribute__((visibility("default"))) const orvane::vision::codecs::CodecTable* orvane_codec_table() {
    return &orvane::vision::codecs::TABLE;
}
