#pragma once
// Pictures encoded as baseline JPEG by libjpeg-turbo, to the byte as OpenCV's writer
// encodes them at the same quality (4:2:0 chroma for colour, the accurate DCT, a JFIF
// header), so cached thumbnails and loupe tiles do not change. Encoding here rather than
// through OpenCV keeps its codec library, and the sixty libraries it brings along, out of
// the processes that only write JPEGs.
#include <opencv2/core/mat.hpp>

#include <vector>

namespace orvane::vision {

// `picture`: 8-bit BGR or grey. Raises InvalidValueError for any other kind of picture
// and RuntimeFailure when libjpeg-turbo fails.
std::vector<unsigned char> encode_jpeg(const cv::Mat& picture, int quality);

}  // namespace orvane::vision
