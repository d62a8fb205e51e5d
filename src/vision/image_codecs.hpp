#pragma once
// OpenCV's image codecs, reached through a library of ours that is loaded on first use
// (codecs/opencv_codecs.cpp). OpenCV's codec library pulls in some sixty libraries of its
// own (GDAL, HDF5, Poppler...), which a program linked against it maps and binds at every
// start; the audit's worker only needs it for the few photos libjpeg-turbo does not read.
// A library that cannot be found or opened raises DecodeError naming it.
#include <opencv2/core/mat.hpp>

#include <filesystem>
#include <span>

namespace orvane::vision::codecs {

// Whether OpenCV recognises the file's first bytes as a format it decodes.
bool can_read(const std::filesystem::path& path);
// cv::imread: an empty matrix for a file it cannot decode.
cv::Mat read(const std::filesystem::path& path, int flags);
// cv::imdecode of bytes in memory.
cv::Mat decode(std::span<const unsigned char> encoded, int flags);

}  // namespace orvane::vision::codecs
