#include "vision/jpeg_decode.hpp"

#include "vision/image_header.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace orvane::vision {
namespace {

// libjpeg reports a fatal fault by calling error_exit, which must not return: it jumps
// back to the decode, which then gives up.
struct Faults {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jump_back(j_common_ptr info) { std::longjmp(reinterpret_cast<Faults*>(info->err)->jump, 1); }
// Warnings are counted by libjpeg (num_warnings) and not printed.
void stay_quiet(j_common_ptr) {}

// One decode. libjpeg's state and the picture live here, outside the function that calls
// setjmp, so a jump back leaves neither in an undefined state.
struct Decode {
    explicit Decode(cv::Mat& into) : picture(into) {
        info.err = jpeg_std_error(&faults.manager);
        faults.manager.error_exit = jump_back;
        faults.manager.output_message = stay_quiet;
        jpeg_create_decompress(&info);
    }
    ~Decode() { jpeg_destroy_decompress(&info); }
    Decode(const Decode&) = delete;
    Decode& operator=(const Decode&) = delete;

    jpeg_decompress_struct info{};
    Faults faults{};
    cv::Mat& picture;
};

bool carries_exif(const jpeg_decompress_struct& info) {
    static constexpr char EXIF[] = "Exif\0";  // with the terminator: "Exif" and two zeros
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= sizeof EXIF &&
            std::memcmp(marker->data, EXIF, sizeof EXIF) == 0)
            return true;
    return false;
}

int reduction(const jpeg_decompress_struct& info, const JpegRequest& request) {
    if (request.covering <= 0) return request.reduction;
    int longer = int(std::max(info.image_width, info.image_height));
    for (int scale : {8, 4, 2})
        if (longer / scale >= request.covering) return scale;
    return 1;
}

J_COLOR_SPACE colour_space(JpegColour colour) {
    switch (colour) {
        case JpegColour::Grey: return JCS_GRAYSCALE;
        case JpegColour::Rgb: return JCS_RGB;
        case JpegColour::YCbCr: return JCS_YCbCr;
        default: return JCS_EXT_BGR;
    }
}

// Decodes the rows and block columns around `region` into a strip, then cuts the region
// out of it. A margin of one block row and column on each side keeps the strip's edges,
// where upsampling the colour has no neighbours, away from the region's pixels.
bool run_region(Decode& decode, cv::Rect region, std::chrono::steady_clock::time_point stop_at) {
    jpeg_decompress_struct& info = decode.info;
    int margin = info.max_h_samp_factor * DCTSIZE;
    region &= cv::Rect(0, 0, int(info.output_width), int(info.output_height));
    if (region.empty()) return false;
    auto left = JDIMENSION(std::max(0, region.x - margin));
    auto width = JDIMENSION(std::min(int(info.output_width), region.br().x + margin) - int(left));
    jpeg_crop_scanline(&info, &left, &width);  // widened to whole block columns
    int top = std::max(0, region.y - info.max_v_samp_factor * DCTSIZE);
    int bottom = std::min(int(info.output_height), region.br().y + info.max_v_samp_factor * DCTSIZE);
    if (top > 0) jpeg_skip_scanlines(&info, JDIMENSION(top));
    cv::Mat strip(bottom - top, int(info.output_width), CV_8UC3);
    while (int(info.output_scanline) < bottom) {
        if (std::chrono::steady_clock::now() > stop_at) return false;
        JSAMPROW row = strip.ptr(int(info.output_scanline) - top);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_abort_decompress(&info);
    decode.picture = strip(cv::Rect(region.x - int(left), region.y - top, region.width, region.height)).clone();
    return info.err->num_warnings == 0;
}

// Fills `decode.picture`; false when the data is refused or damaged. Holds no object of
// its own that a jump back could skip.
bool run(Decode& decode, std::span<const unsigned char> jpeg, const JpegRequest& request) {
    jpeg_decompress_struct& info = decode.info;
    if (setjmp(decode.faults.jump)) return false;
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    if (request.refuse_exif) jpeg_save_markers(&info, JPEG_APP0 + 1, 6);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    if (info.num_components != 1 && info.num_components != 3) return false;
    if (request.refuse_exif && carries_exif(info)) return false;
    if (!within_pixel_limit(info.image_width, info.image_height)) return false;
    int longer = int(std::max(info.image_width, info.image_height));
    if (longer < request.covering) return false;
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(reduction(info, request));
    bool grey = request.colour == JpegColour::Grey;
    if (request.colour == JpegColour::YCbCr && info.jpeg_color_space != JCS_YCbCr) return false;
    if (request.region && (grey || info.scale_denom != 1)) return false;
    info.out_color_space = colour_space(request.colour);
    jpeg_start_decompress(&info);
    if (request.region) return run_region(decode, *request.region, request.stop_at);
    decode.picture.create(int(info.output_height), int(info.output_width), grey ? CV_8UC1 : CV_8UC3);
    while (info.output_scanline < info.output_height) {
        if (std::chrono::steady_clock::now() > request.stop_at) return false;
        JSAMPROW row = decode.picture.ptr(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return info.err->num_warnings == 0;
}

}  // namespace

bool decode_jpeg(std::span<const unsigned char> jpeg, const JpegRequest& request, cv::Mat& picture) {
    if (jpeg.empty()) return false;
    Decode decode(picture);
    return run(decode, jpeg, request);
}

}  // namespace orvane::vision
