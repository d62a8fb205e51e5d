#pragma once
// JPEG data decoded by libjpeg-turbo straight into the order OpenCV keeps pixels in (BGR,
// or grey), at the largest reduction that still covers a wanted size. Written against
// libjpeg's own interface because OpenCV's reader (4.6) decodes colour to RGB and swaps
// every row afterwards, reads a picture's header only by decoding it, and its callers
// here sniff the size through libvips first: together twice the time of the decode
// itself for a 512-pixel thumbnail.
//
// The pixels are those OpenCV's reader gives for the same data and reduction. Whatever
// that reader does differently is refused rather than imitated, for the caller to hand
// to OpenCV: four-component (CMYK) data, which OpenCV converts itself, and damaged data,
// on which libjpeg warns and OpenCV keeps what was decoded.
#include <opencv2/core/mat.hpp>

#include <chrono>
#include <optional>
#include <span>

namespace orvane::vision {

// Rgb is libvips's order, for pictures handed on to it. YCbCr: the samples as decoded and
// upsampled, before any colour conversion (channel 0 is exactly the Grey picture); for
// three-component YCbCr data only, others are refused.
enum class JpegColour { Grey, Bgr, Rgb, YCbCr };

struct JpegRequest {
    JpegColour colour = JpegColour::Bgr;
    // Reduce by 8, 4 or 2 while the longer side stays at least this long; 0: full size.
    // Data whose longer side is shorter than this is refused.
    int covering = 0;
    // With no size to cover: reduce by exactly this (1, 2, 4 or 8).
    int reduction = 1;
    // OpenCV's readers turn a picture by its Exif orientation, which this decoder never
    // does: a caller that must match them refuses data carrying an Exif block.
    bool refuse_exif = false;
    // Only this part of the full-size picture (reduction 1, colour only): libjpeg-turbo skips
    // the rows above it, decodes only the block columns it spans and stops below it. The
    // pixels are those of the same part of the whole picture's decode.
    std::optional<cv::Rect> region;
    // The decode gives up once this time has passed (checked between rows).
    std::chrono::steady_clock::time_point stop_at = std::chrono::steady_clock::time_point::max();
};

// Decodes `jpeg` into `picture` as 8-bit BGR, RGB, grey or YCbCr, not turned by any orientation,
// reusing picture's buffer when it has the size and type already (a thread decoding many
// thumbnails keeps one: fresh half-megabyte buffers cost more in page faults than the
// decode). False, with `picture` undefined, for data refused above, data that is no
// JPEG, a picture of more than MAX_IMAGE_PIXELS (checked on the header, before
// decoding), or a decode stopped at `stop_at`.
bool decode_jpeg(std::span<const unsigned char> jpeg, const JpegRequest& request, cv::Mat& picture);

}  // namespace orvane::vision
