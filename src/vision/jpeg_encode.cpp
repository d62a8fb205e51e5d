/*
 * Compresses a picture in one TurboJPEG call and copies the result into a vector, while
 * unique_ptrs hold the compressor and the library's output buffer so both are released on return
 * or throw.
 */
#include "vision/jpeg_encode.hpp"

#include "failures.hpp"

#include <turbojpeg.h>

#include <memory>
#include <string>

namespace orvane::vision {
namespace {

struct CompressorCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};

struct BufferFreeing {
    void operator()(unsigned char* bytes) const { tjFree(bytes); }
};

}  // namespace

std::vector<unsigned char> encode_jpeg(const cv::Mat& picture, int quality) {
    // A default cv::Mat also has type CV_8UC1, so an empty picture passes this check and fails in
    // tjCompress2 instead.
    bool grey = picture.type() == CV_8UC1;
    if (!grey && picture.type() != CV_8UC3) throw InvalidValueError("only 8-bit colour or grey pictures are written as JPEG");
    std::unique_ptr<void, CompressorCloser> compressor(tjInitCompress());
    if (!compressor) throw RuntimeFailure(std::string("libjpeg-turbo: ") + tjGetErrorStr());
    // Starting from null makes TurboJPEG allocate the buffer itself.
    unsigned char* written = nullptr;
    unsigned long length = 0;
    // TurboJPEG picks the fast DCT below quality 96 unless asked for the accurate one,
    // which is what OpenCV's writer uses.
    int failed = tjCompress2(compressor.get(), picture.data, picture.cols, int(picture.step), picture.rows,
                             grey ? TJPF_GRAY : TJPF_BGR, &written, &length, grey ? TJSAMP_GRAY : TJSAMP_420, quality,
                             TJFLAG_ACCURATEDCT);
    // Owned before the failure check, so a buffer allocated by a failed call is freed too.
    std::unique_ptr<unsigned char, BufferFreeing> owned(written);
    if (failed != 0) throw RuntimeFailure(std::string("libjpeg-turbo: ") + tjGetErrorStr2(compressor.get()));
    return {written, written + length};
}

}  // namespace orvane::vision
