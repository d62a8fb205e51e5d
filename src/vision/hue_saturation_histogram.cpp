// The hue-saturation histogram, of BGR pixels through OpenCV's conversion and counting,
// and of decoded YCbCr samples through a table of each sample's bin.
//
// Every grouped thumbnail needs both its luma (for its hash) and this histogram; one
// YCbCr decode gives both, where a grey and a colour decode cost twice the entropy
// decoding. The table is what the colour route gives, built from the libraries that
// route runs: libjpeg-turbo's own YCbCr-to-BGR conversion (TurboJPEG's, at full chroma
// resolution: upsampling happens before conversion either way), OpenCV's cvtColor and
// calcHist's own bin of every hue and saturation. So the counts are equal by
// construction, with no copy of either library's arithmetic.
#include "vision/similarity.hpp"

#include "failures.hpp"
#include "platform/memory.hpp"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <turbojpeg.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace orvane::vision {

namespace {

constexpr int HUE_BINS = 8;
constexpr int SATURATION_BINS = 8;
constexpr int BINS = HUE_BINS * SATURATION_BINS;
constexpr std::uint8_t NO_BIN = BINS;  // outside calcHist's ranges: not counted
constexpr int SAMPLES = 256;

// calcHist's counts of the hue and saturation channels of an 8-bit HSV image.
cv::Mat counted(const cv::Mat& hsv) {
    const int channels[] = {0, 1};
    const int sizes[] = {HUE_BINS, SATURATION_BINS};
    const float hue_range[] = {0, 180};
    const float saturation_range[] = {0, 256};
    const float* ranges[] = {hue_range, saturation_range};
    cv::Mat histogram;
    cv::calcHist(&hsv, 1, channels, cv::Mat(), histogram, 2, sizes, ranges);
    return histogram;
}

cv::Mat stretched(cv::Mat histogram) {
    cv::normalize(histogram, histogram, 0, 1, cv::NORM_MINMAX);
    return histogram;
}

// The bin calcHist counts each hue and each saturation value in, found by asking it: its
// edges are computed in floating point (the hue bins are 22.5 wide).
struct ChannelBins {
    std::array<int, SAMPLES> hue, saturation;  // -1: outside the range
};

int only_bin(const cv::Mat& pixel, bool hue) {
    cv::Mat histogram = counted(pixel);
    for (int h = 0; h < HUE_BINS; ++h)
        for (int s = 0; s < SATURATION_BINS; ++s)
            if (histogram.at<float>(h, s) > 0) return hue ? h : s;
    return -1;
}

ChannelBins channel_bins() {
    ChannelBins bins;
    for (int value = 0; value < SAMPLES; ++value) {
        bins.hue[value] = only_bin(cv::Mat(1, 1, CV_8UC3, cv::Scalar(value, 0, 0)), true);
        bins.saturation[value] = only_bin(cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, value, 0)), false);
    }
    return bins;
}

constexpr std::size_t TABLE_BYTES = std::size_t{SAMPLES} * SAMPLES * SAMPLES;
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

struct Freeing {
    void operator()(std::uint8_t* bytes) const { platform::free_aligned(bytes); }
};
using BinTable = std::unique_ptr<std::uint8_t[], Freeing>;

struct ConverterCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};

// The bin of every YCbCr sample, at (cb << 16) | (cr << 8) | y: neighbouring pixels,
// which mostly share their chroma, look up neighbouring entries. One plane of 256 x 256
// samples (cr by row, y by column) for each cb is converted as a decode would, then to
// HSV, then binned; `planes` are the cb values filled here.
void fill_ycc_bins(std::uint8_t* table, const ChannelBins& bins, const cv::Range& planes) {
    std::unique_ptr<void, ConverterCloser> converter(tjInitDecompress());
    if (!converter) throw RuntimeFailure(std::string("libjpeg-turbo: ") + tjGetErrorStr());
    std::vector<unsigned char> luma(SAMPLES * SAMPLES), blue(SAMPLES * SAMPLES), red(SAMPLES * SAMPLES);
    for (int i = 0; i < SAMPLES * SAMPLES; ++i) {
        luma[i] = static_cast<unsigned char>(i % SAMPLES);
        red[i] = static_cast<unsigned char>(i / SAMPLES);
    }
    cv::Mat bgr(SAMPLES, SAMPLES, CV_8UC3), hsv;
    for (int cb = planes.start; cb < planes.end; ++cb) {
        std::fill(blue.begin(), blue.end(), static_cast<unsigned char>(cb));
        const unsigned char* sources[] = {luma.data(), blue.data(), red.data()};
        int strides[] = {SAMPLES, SAMPLES, SAMPLES};
        if (tjDecodeYUVPlanes(converter.get(), sources, strides, TJSAMP_444, bgr.data, SAMPLES, int(bgr.step), SAMPLES,
                              TJPF_BGR, 0) != 0)
            throw RuntimeFailure(std::string("libjpeg-turbo: ") + tjGetErrorStr2(converter.get()));
        cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
        std::uint8_t* entries = table + std::size_t(cb) * SAMPLES * SAMPLES;
        const cv::Vec3b* pixels = hsv.ptr<cv::Vec3b>();
        for (int i = 0; i < SAMPLES * SAMPLES; ++i) {
            int hue = bins.hue[pixels[i][0]], saturation = bins.saturation[pixels[i][1]];
            entries[i] = hue < 0 || saturation < 0 ? NO_BIN : std::uint8_t(hue * SATURATION_BINS + saturation);
        }
    }
}

// The planes are filled on OpenCV's worker threads when `on_all_cores`, else on this one.
BinTable make_ycc_bins(bool on_all_cores) {
    const ChannelBins bins = channel_bins();
    BinTable table(static_cast<std::uint8_t*>(platform::allocate_aligned(HUGE_PAGE, TABLE_BYTES)));
    if (!table) throw std::bad_alloc();
    // On huge pages where the system grants them: a thumbnail's lookups roam over some
    // megabytes of the table, which on small pages would miss the address cache.
    platform::advise_huge_pages(table.get(), TABLE_BYTES);
    const cv::Range planes(0, SAMPLES);
    if (on_all_cores)
        cv::parallel_for_(planes, [&](const cv::Range& part) { fill_ycc_bins(table.get(), bins, part); });
    else
        fill_ycc_bins(table.get(), bins, planes);
    return table;
}

// 16 MB, made once and kept for the process: some 0.1 s on one thread. Whoever asks
// first decides how it is built. The lookups build it on their own thread, as they may
// run inside a parallel loop, which a parallel build could re-enter from its own thread
// (waiting on the very table it is making); prepare_ycc_histograms() builds it on all
// cores, outside any such loop.
const BinTable& ycc_table(bool on_all_cores) {
    static const BinTable table = make_ycc_bins(on_all_cores);
    return table;
}

const std::uint8_t* ycc_bins() { return ycc_table(false).get(); }

}  // namespace

void prepare_ycc_histograms() { ycc_table(true); }

cv::Mat hue_saturation_histogram(const cv::Mat& bgr) {
    thread_local cv::Mat hsv;  // kept between calls: no fresh pages for every thumbnail
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
    return stretched(counted(hsv));
}

cv::Mat hue_saturation_histogram_of_ycc(const cv::Mat& ycc) {
    CV_Assert(ycc.type() == CV_8UC3);
    const std::uint8_t* table = ycc_bins();
    // Four sets of counts taken in turn: runs of pixels in one bin would otherwise wait on
    // each other's increments.
    std::array<std::array<std::uint32_t, BINS + 1>, 4> counts{};
    auto bin = [table](const std::uint8_t* sample) {
        return table[(std::size_t(sample[1]) << 16) | (std::size_t(sample[2]) << 8) | sample[0]];
    };
    for (int row = 0; row < ycc.rows; ++row) {
        const std::uint8_t* sample = ycc.ptr<std::uint8_t>(row);
        int column = 0;
        for (; column + 4 <= ycc.cols; column += 4, sample += 12) {
            ++counts[0][bin(sample)];
            ++counts[1][bin(sample + 3)];
            ++counts[2][bin(sample + 6)];
            ++counts[3][bin(sample + 9)];
        }
        for (; column < ycc.cols; ++column, sample += 3) ++counts[0][bin(sample)];
    }
    cv::Mat histogram(HUE_BINS, SATURATION_BINS, CV_32F);
    for (int bin = 0; bin < BINS; ++bin)
        histogram.at<float>(bin / SATURATION_BINS, bin % SATURATION_BINS) =
            float(counts[0][bin] + counts[1][bin] + counts[2][bin] + counts[3][bin]);
    return stretched(histogram);
}

}  // namespace orvane::vision
