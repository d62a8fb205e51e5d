#pragma once
// Two likeness measures for photos of one scene: a 64-bit hash of the low-frequency
// structure, compared by Hamming distance (close_hashes.hpp), and the correlation of hue-saturation
// histograms.
#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::vision {

// The perceptual hash of an 8-bit grey image: shrunk to 32 x 32 (area interpolation),
// DCT of the whole, and one bit per coefficient of the top-left 8 x 8 block, 1 where it
// is strictly above the block's median; row 0 column 0 is the most significant bit.
std::uint64_t perceptual_hash(const cv::Mat& grey);

// 16 lowercase hexadecimal digits, most significant first.
std::string hash_text(std::uint64_t hash);
// Reads hash_text's form back; raises InvalidValueError for anything but 1 to 16 hex digits.
std::uint64_t hash_value(std::string_view text);

// The 8 x 8 hue-saturation histogram of an 8-bit BGR image (hue bins of 22.5 over
// [0, 180), saturation bins of 32 over [0, 256); the value channel plays no part),
// stretched so that its smallest bin is 0 and its largest 1.
cv::Mat hue_saturation_histogram(const cv::Mat& bgr);
// The same histogram of a JPEG decoded to YCbCr (JpegColour::YCbCr): bin for bin that of
// the same data decoded to BGR, counted without converting a pixel.
cv::Mat hue_saturation_histogram_of_ycc(const cv::Mat& ycc);
// Makes the lookup table the YCbCr histograms count through (16 MB, kept for the
// process) on all cores, where the first histogram would make it on its own thread while
// every other thread waited. Call it outside any parallel loop, before histograms are made
// in one.
void prepare_ycc_histograms();

// Pearson's correlation of two such histograms' bins, from -1.0 to 1.0.
double histogram_correlation(const cv::Mat& a, const cv::Mat& b);

}  // namespace orvane::vision
