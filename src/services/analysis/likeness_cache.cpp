#include "services/analysis/likeness_cache.hpp"

#include "vision/image_file.hpp"
#include "vision/similarity.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace orvane {

namespace {

// Some 400 bytes an entry: past this many (a few very large projects grouped in one
// session) the cache starts afresh rather than grow without end.
constexpr std::size_t MOST_ENTRIES = 250'000;

// Decoded pictures go into buffers each thread keeps: a first grouping decodes thousands
// of thumbnails, and fresh buffers for each cost more in page faults than the decoding.
// Only what is measured of them leaves the thread.
const cv::Mat& decoded(const std::filesystem::path& file, int flags) {
    thread_local cv::Mat picture;
    vision::read_image(file, flags, picture);
    return picture;
}

}  // namespace

template <class Value>
LikenessCache::Measures LikenessCache::remembered(const std::filesystem::path& image,
                                                  std::optional<Value> Measures::*field,
                                                  Measures (*measure)(const std::filesystem::path&)) {
    // Taken before the decoding: a file replaced meanwhile has another identity next time.
    std::optional<json::FileIdentity> identity = json::identity_of(image);
    if (!identity) return measure(image);
    const std::string key = image.string();
    {
        std::lock_guard guard(mutex_);
        auto found = entries_.find(key);
        if (found != entries_.end() && found->second.identity == *identity && found->second.measures.*field)
            return found->second.measures;
    }
    Measures made = measure(image);
    std::lock_guard guard(mutex_);
    if (entries_.size() >= MOST_ENTRIES) entries_.clear();
    Entry& entry = entries_[key];
    if (entry.identity != *identity) entry = Entry{*identity, {}};
    if (made.hash) entry.measures.hash = made.hash;
    if (made.histogram) entry.measures.histogram = made.histogram;
    return entry.measures;
}

// A plain JPEG is decoded once, to YCbCr: its luma is exactly the grey decode the hash is
// defined on, and its histogram is counted from the same samples. Anything else is read
// grey, as OpenCV reads it, for the hash alone.
LikenessCache::Measures LikenessCache::hashed(const std::filesystem::path& image) {
    return remembered<std::uint64_t>(image, &Measures::hash, [](const std::filesystem::path& file) {
        thread_local cv::Mat ycc, luma;
        if (vision::read_plain_jpeg(file, vision::JpegColour::YCbCr, ycc)) {
            cv::extractChannel(ycc, luma, 0);
            return Measures{vision::perceptual_hash(luma), vision::hue_saturation_histogram_of_ycc(ycc)};
        }
        const cv::Mat& grey = decoded(file, cv::IMREAD_GRAYSCALE);
        return Measures{grey.empty() ? std::uint64_t{0} : vision::perceptual_hash(grey), std::nullopt};
    });
}

cv::Mat LikenessCache::histogram(const std::filesystem::path& image) {
    return remembered<cv::Mat>(image, &Measures::histogram, [](const std::filesystem::path& file) {
        const cv::Mat& colour = decoded(file, cv::IMREAD_COLOR);
        return Measures{std::nullopt, colour.empty() ? cv::Mat() : vision::hue_saturation_histogram(colour)};
    }).histogram.value();
}

}  // namespace orvane
