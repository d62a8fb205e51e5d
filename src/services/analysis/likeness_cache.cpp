#include "services/analysis/likeness_cache.hpp"

#include "vision/image_file.hpp"
#include "vision/similarity.hpp"

#include <opencv2/imgcodecs.hpp>

namespace orvane {

namespace {

// Some 400 bytes an entry: past this many (a few very large projects grouped in one
// session) the cache starts afresh rather than grow without end.
constexpr std::size_t MOST_ENTRIES = 250'000;

// The picture of `file`, decoded into a buffer each thread keeps: a first grouping decodes
// thousands of thumbnails, and fresh buffers for each cost more in page faults than the
// decoding. Only what is measured of it leaves the thread.
const cv::Mat& decoded(const std::filesystem::path& file, int flags) {
    thread_local cv::Mat picture;
    vision::read_image(file, flags, picture);
    return picture;
}

}  // namespace

template <class Value, class Measure>
Value LikenessCache::remembered(const std::filesystem::path& image, std::optional<Value> Entry::*field,
                                Measure measure) {
    // Taken before the decoding: a file replaced meanwhile has another identity next time.
    std::optional<json::FileIdentity> identity = json::identity_of(image);
    if (!identity) return measure(image);
    const std::string key = image.string();
    {
        std::lock_guard guard(mutex_);
        auto found = entries_.find(key);
        if (found != entries_.end() && found->second.identity == *identity && found->second.*field)
            return *(found->second.*field);
    }
    Value value = measure(image);
    std::lock_guard guard(mutex_);
    if (entries_.size() >= MOST_ENTRIES) entries_.clear();
    Entry& entry = entries_[key];
    if (entry.identity != *identity) entry = Entry{*identity, std::nullopt, std::nullopt};
    entry.*field = value;
    return value;
}

std::uint64_t LikenessCache::hash(const std::filesystem::path& image) {
    return remembered<std::uint64_t>(image, &Entry::hash, [](const std::filesystem::path& file) {
        const cv::Mat& grey = decoded(file, cv::IMREAD_GRAYSCALE);
        return grey.empty() ? std::uint64_t{0} : vision::perceptual_hash(grey);
    });
}

cv::Mat LikenessCache::histogram(const std::filesystem::path& image) {
    return remembered<cv::Mat>(image, &Entry::histogram, [](const std::filesystem::path& file) {
        const cv::Mat& colour = decoded(file, cv::IMREAD_COLOR);
        return colour.empty() ? cv::Mat() : vision::hue_saturation_histogram(colour);
    });
}

}  // namespace orvane
