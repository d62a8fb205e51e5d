// ClusterService::group_duplicates: capture-time runs first, then likeness to a seed.
//
// The hash and the histograms of a photo are the same on every comparison, so each
// thumbnail is decoded once per call and what it yields is kept for the call. Hashing and
// histograms are spread over the cores; the seed walk that decides the groups runs in
// order over the kept values, so the answer is that of comparing pair by pair.
#include "services/analysis/cluster_service.hpp"

#include "config.hpp"
#include "services/metadata/metadata_cache.hpp"
#include "services/path_exists.hpp"
#include "services/photo_formats.hpp"
#include "services/thumbnails/image_service.hpp"
#include "vision/image_file.hpp"
#include "vision/similarity.hpp"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <exception>
#include <optional>

namespace orvane {

namespace fs = std::filesystem;

namespace {

struct TimedPhoto {
    std::string key;
    fs::path file;
    double modified;   // on the clock asked for
    std::string body;  // the camera body, with the camera clock
};

// What one call learns of one photo of a temporal group. An empty histogram stands for
// an image OpenCV could not read, which correlates at 0.0 with anything.
struct Likeness {
    std::optional<fs::path> thumbnail;  // absent when it could not be had
    std::uint64_t hash = 0;
    bool needs_thumbnail_histogram = false;
    bool needs_photo_histogram = false;
    cv::Mat thumbnail_histogram;
    cv::Mat photo_histogram;
};

using Group = std::vector<std::size_t>;  // indexes into the time-sorted photos

// Photos whose files exist (the RAW halves of pairs left out), body by body in time
// order; equal times keep the map's order.
std::vector<TimedPhoto> photos_by_time(const json::Object& photos, const fs::path& source_dir,
                                       const BurstOptions& options, const std::map<std::string, std::string>& pairs) {
    std::vector<TimedPhoto> timed;
    for (const auto& entry : photos) {
        std::string key(entry.key());
        fs::path file = source_dir / key;
        if (pairs.contains(key) || !path_exists(file)) continue;
        double modified = options.clock == BurstClock::FileTime ? modification_time(file) : 0.0;
        timed.push_back({std::move(key), file, modified, {}});
    }
    if (options.clock == BurstClock::CameraTime) {
        std::vector<std::string> keys;
        for (const TimedPhoto& photo : timed) keys.push_back(photo.key);
        auto facts = MetadataCache(config::paths().default_cache_dir).facts(source_dir, keys);
        for (TimedPhoto& photo : timed) {
            auto found = facts.find(photo.key);
            if (found == facts.end()) IoError::raise(std::make_error_code(std::errc::no_such_file_or_directory), photo.file);
            photo.modified = found->second.shot_seconds();
            photo.body = found->second.metadata.body();
        }
    }
    std::stable_sort(timed.begin(), timed.end(), [](auto& a, auto& b) {
        return a.body != b.body ? a.body < b.body : a.modified < b.modified;
    });
    return timed;
}

// Runs of photos of one body, each at most `threshold` seconds after the one before, in
// the time order of their first photos; runs of one photo are left out, as nothing is
// compared in them.
std::vector<Group> temporal_groups(const std::vector<TimedPhoto>& timed, double threshold) {
    std::vector<Group> groups;
    Group current;
    auto close_run = [&] {
        if (current.size() > 1) groups.push_back(std::move(current));
        current.clear();
    };
    for (std::size_t i = 0; i < timed.size(); ++i) {
        if (!current.empty() &&
            (timed[i].body != timed[i - 1].body || timed[i].modified - timed[i - 1].modified > threshold))
            close_run();
        current.push_back(i);
    }
    close_run();
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const Group& a, const Group& b) { return timed[a.front()].modified < timed[b.front()].modified; });
    return groups;
}

// Each pair's RAW file right after its JPEG.
void add_raw_halves(std::vector<std::vector<std::string>>& bursts, const std::map<std::string, std::string>& pairs) {
    std::map<std::string, std::string> raw_of;
    for (const auto& [raw, jpeg] : pairs) raw_of.emplace(jpeg, raw);
    for (auto& burst : bursts) {
        std::vector<std::string> members;
        for (std::string& key : burst) {
            auto raw = raw_of.find(key);
            members.push_back(std::move(key));
            if (raw != raw_of.end()) members.push_back(raw->second);
        }
        burst = std::move(members);
    }
}

// Calls `work(i)` for every i below `count` on OpenCV's worker threads. A failure is
// raised once all have finished: the one of the lowest index, as an in-order loop would.
template <class Work>
void for_each_in_parallel(std::size_t count, Work work) {
    if (count == 0) return;
    std::vector<std::exception_ptr> failures(count);
    cv::parallel_for_(cv::Range(0, static_cast<int>(count)), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            try {
                work(static_cast<std::size_t>(i));
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    });
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

std::optional<fs::path> thumbnail_of(const ImageService& thumbnails, const fs::path& file) {
    try {
        return thumbnails.get_thumbnail(file, GRID_THUMBNAIL_SIZE);
    } catch (const IoError&) {
        return std::nullopt;
    } catch (const RuntimeFailure&) {
        return std::nullopt;
    }
}

std::uint64_t hash_of(const fs::path& image) {
    cv::Mat grey = vision::read_image(image, cv::IMREAD_GRAYSCALE);
    return grey.empty() ? 0 : vision::perceptual_hash(grey);
}

cv::Mat histogram_of(const fs::path& image) {
    cv::Mat colour = vision::read_image(image, cv::IMREAD_COLOR);
    return colour.empty() ? cv::Mat() : vision::hue_saturation_histogram(colour);
}

// Two thumbnails are compared when both could be had; otherwise both photo files are.
double correlation(const Likeness& a, const Likeness& b) {
    bool thumbnails = a.thumbnail && b.thumbnail;
    const cv::Mat& first = thumbnails ? a.thumbnail_histogram : a.photo_histogram;
    const cv::Mat& second = thumbnails ? b.thumbnail_histogram : b.photo_histogram;
    if (first.empty() || second.empty()) return 0.0;
    return vision::histogram_correlation(first, second);
}

class BurstFinder {
public:
    BurstFinder(const std::vector<TimedPhoto>& timed, std::vector<Group> groups, int hamming_threshold,
                double color_threshold)
        : timed_(timed),
          groups_(std::move(groups)),
          likeness_(timed.size()),
          hamming_threshold_(hamming_threshold),
          color_threshold_(color_threshold) {}

    std::vector<std::vector<std::string>> find(const ImageService& thumbnails) {
        std::vector<std::size_t> members;
        for (const Group& group : groups_) members.insert(members.end(), group.begin(), group.end());
        for_each_in_parallel(members.size(), [&](std::size_t n) { hash(members[n], thumbnails); });
        for (const Group& group : groups_) mark_histograms_needed(group);
        for_each_in_parallel(members.size(), [&](std::size_t n) { make_histograms(members[n]); });

        std::vector<std::vector<std::string>> bursts;
        for (const Group& group : groups_) collect_bursts(group, bursts);
        return bursts;
    }

private:
    void hash(std::size_t i, const ImageService& thumbnails) {
        Likeness& likeness = likeness_[i];
        likeness.thumbnail = thumbnail_of(thumbnails, timed_[i].file);
        likeness.hash = hash_of(likeness.thumbnail.value_or(timed_[i].file));
    }

    bool hashes_close(std::size_t i, std::size_t j) const {
        return vision::hamming_distance(likeness_[i].hash, likeness_[j].hash) <= hamming_threshold_;
    }

    // Only pairs whose hashes are close are ever correlated, so only their histograms
    // are made: of the thumbnails, or of the photo files when a thumbnail is missing.
    void mark_histograms_needed(const Group& group) {
        for (std::size_t a = 0; a < group.size(); ++a) {
            for (std::size_t b = a + 1; b < group.size(); ++b) {
                if (!hashes_close(group[a], group[b])) continue;
                Likeness& first = likeness_[group[a]];
                Likeness& second = likeness_[group[b]];
                bool thumbnails = first.thumbnail && second.thumbnail;
                (thumbnails ? first.needs_thumbnail_histogram : first.needs_photo_histogram) = true;
                (thumbnails ? second.needs_thumbnail_histogram : second.needs_photo_histogram) = true;
            }
        }
    }

    void make_histograms(std::size_t i) {
        Likeness& likeness = likeness_[i];
        if (likeness.needs_thumbnail_histogram)
            likeness.thumbnail_histogram = histogram_of(*likeness.thumbnail);
        if (likeness.needs_photo_histogram) likeness.photo_histogram = histogram_of(timed_[i].file);
    }

    // Each unvisited photo in turn becomes a seed and gathers the later unvisited photos
    // that pass both tests against it (never against the photos it gathered). A seed
    // that gathers nobody is no burst.
    void collect_bursts(const Group& group, std::vector<std::vector<std::string>>& bursts) const {
        std::vector<bool> visited(group.size(), false);
        for (std::size_t a = 0; a < group.size(); ++a) {
            if (visited[a]) continue;
            visited[a] = true;
            std::vector<std::string> burst{timed_[group[a]].key};
            for (std::size_t b = a + 1; b < group.size(); ++b) {
                if (visited[b] || !hashes_close(group[a], group[b])) continue;
                if (correlation(likeness_[group[a]], likeness_[group[b]]) < color_threshold_) continue;
                burst.push_back(timed_[group[b]].key);
                visited[b] = true;
            }
            if (burst.size() > 1) bursts.push_back(std::move(burst));
        }
    }

    const std::vector<TimedPhoto>& timed_;
    std::vector<Group> groups_;
    std::vector<Likeness> likeness_;
    int hamming_threshold_;
    double color_threshold_;
};

}  // namespace

std::vector<std::vector<std::string>> ClusterService::group_duplicates(const json::Object& photos,
                                                                       const fs::path& source_dir,
                                                                       double time_threshold_sec,
                                                                       int hamming_threshold,
                                                                       double color_threshold,
                                                                       BurstOptions options) const {
    std::map<std::string, std::string> pairs;
    if (options.pair_raw_jpeg) pairs = raw_jpeg_pairs(photo_keys(photos));
    std::vector<TimedPhoto> timed = photos_by_time(photos, source_dir, options, pairs);
    std::vector<Group> groups = temporal_groups(timed, time_threshold_sec);
    ImageService thumbnails(config::paths().default_cache_dir);
    auto bursts = BurstFinder(timed, std::move(groups), hamming_threshold, color_threshold).find(thumbnails);
    add_raw_halves(bursts, pairs);
    return bursts;
}

}  // namespace orvane
