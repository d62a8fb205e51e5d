// ClusterService::group_duplicates: capture-time runs first, then likeness to a seed.
//
// The hash and the histograms of a photo are the same on every comparison, so each
// thumbnail is decoded once and what it yields is kept (in the service's likeness cache,
// for as long as the file stays the same). Hashing and histograms are spread over the
// cores; only pairs whose hashes share a chunk are ever compared (vision/close_hashes.hpp);
// the seed walk that decides the groups runs in order over the kept values, so the answer
// is that of comparing pair by pair.
#include "services/analysis/cluster_service.hpp"

#include "config.hpp"
#include "services/analysis/burst_corrections.hpp"
#include "services/analysis/likeness_cache.hpp"
#include "services/metadata/metadata_cache.hpp"
#include "services/path_exists.hpp"
#include "services/photo_formats.hpp"
#include "services/thumbnails/image_service.hpp"
#include "vision/close_hashes.hpp"
#include "vision/similarity.hpp"

#include <opencv2/core/utility.hpp>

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
    std::optional<cv::Mat> thumbnail_histogram;  // absent until had
    std::optional<cv::Mat> photo_histogram;
};

using Group = std::vector<std::size_t>;  // indexes into the time-sorted photos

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

// Photos whose files exist (the RAW halves of pairs left out), body by body in time
// order; equal times keep the map's order. The files are looked at on all cores: two
// status reads for each of ten thousand photos, one after another, hold up a first grouping.
std::vector<TimedPhoto> photos_by_time(const json::Object& photos, const fs::path& source_dir,
                                       const BurstOptions& options, const std::map<std::string, std::string>& pairs) {
    std::vector<std::string> listed = photo_keys(photos);
    std::vector<std::optional<TimedPhoto>> present(listed.size());
    for_each_in_parallel(listed.size(), [&](std::size_t i) {
        fs::path file = source_dir / listed[i];
        if (pairs.contains(listed[i]) || !path_exists(file)) return;
        double modified = options.clock == BurstClock::FileTime ? modification_time(file) : 0.0;
        present[i] = TimedPhoto{std::move(listed[i]), std::move(file), modified, {}};
    });
    std::vector<TimedPhoto> timed;
    for (std::optional<TimedPhoto>& photo : present)
        if (photo) timed.push_back(std::move(*photo));
    if (options.clock == BurstClock::CameraTime) {
        std::vector<std::string> keys;
        for (const TimedPhoto& photo : timed) keys.push_back(photo.key);
        auto facts = MetadataCache(config::paths().default_cache_dir).facts(source_dir, keys);
        for (TimedPhoto& photo : timed) {
            auto found = facts.find(photo.key);
            if (found == facts.end()) IoError::raise(std::make_error_code(std::errc::no_such_file_or_directory), photo.file);
            photo.modified = timeline_seconds(found->second, options.clock_offsets);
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

std::optional<fs::path> thumbnail_of(const ImageService& thumbnails, const fs::path& file) {
    try {
        return thumbnails.get_thumbnail(file, GRID_THUMBNAIL_SIZE);
    } catch (const IoError&) {
        return std::nullopt;
    } catch (const RuntimeFailure&) {
        return std::nullopt;
    }
}

// Two thumbnails are compared when both could be had; otherwise both photo files are.
double correlation(const Likeness& a, const Likeness& b) {
    bool thumbnails = a.thumbnail && b.thumbnail;
    const cv::Mat& first = (thumbnails ? a.thumbnail_histogram : a.photo_histogram).value();
    const cv::Mat& second = (thumbnails ? b.thumbnail_histogram : b.photo_histogram).value();
    if (first.empty() || second.empty()) return 0.0;
    return vision::histogram_correlation(first, second);
}

class BurstFinder {
public:
    BurstFinder(const std::vector<TimedPhoto>& timed, std::vector<Group> groups, LikenessCache& measures,
                int hamming_threshold, double color_threshold)
        : timed_(timed),
          groups_(std::move(groups)),
          measures_(measures),
          likeness_(timed.size()),
          hamming_threshold_(hamming_threshold),
          color_threshold_(color_threshold) {}

    std::vector<std::vector<std::string>> find(const ImageService& thumbnails) {
        std::vector<std::size_t> members;
        for (const Group& group : groups_) members.insert(members.end(), group.begin(), group.end());
        if (!members.empty()) vision::prepare_ycc_histograms();
        for_each_in_parallel(members.size(), [&](std::size_t n) { hash(members[n], thumbnails); });
        std::vector<vision::CloseHashes> close;
        for (const Group& group : groups_) close.push_back(close_hashes(group));
        for (std::size_t g = 0; g < groups_.size(); ++g) mark_histograms_needed(groups_[g], close[g]);
        for_each_in_parallel(members.size(), [&](std::size_t n) { make_histograms(members[n]); });

        std::vector<std::vector<std::string>> bursts;
        for (std::size_t g = 0; g < groups_.size(); ++g) collect_bursts(groups_[g], close[g], bursts);
        return bursts;
    }

private:
    void hash(std::size_t i, const ImageService& thumbnails) {
        Likeness& likeness = likeness_[i];
        likeness.thumbnail = thumbnail_of(thumbnails, timed_[i].file);
        LikenessCache::Measures known = measures_.hashed(likeness.thumbnail.value_or(timed_[i].file));
        likeness.hash = known.hash.value();
        (likeness.thumbnail ? likeness.thumbnail_histogram : likeness.photo_histogram) = known.histogram;
    }

    // The group's hashes, indexed like the group.
    vision::CloseHashes close_hashes(const Group& group) const {
        std::vector<std::uint64_t> hashes;
        for (std::size_t i : group) hashes.push_back(likeness_[i].hash);
        return vision::CloseHashes(std::move(hashes), hamming_threshold_);
    }

    // Only pairs whose hashes are close are ever correlated, so only their histograms
    // are made: of the thumbnails, or of the photo files when a thumbnail is missing.
    // Each photo sets its own marks, from its close partners on either side, so the
    // photos are marked in parallel; it stops once nothing more can be marked.
    void mark_histograms_needed(const Group& group, const vision::CloseHashes& close) {
        bool all_have_thumbnails = std::all_of(group.begin(), group.end(), [&](std::size_t i) {
            return likeness_[i].thumbnail.has_value();
        });
        for_each_in_parallel(group.size(), [&](std::size_t a) {
            Likeness& own = likeness_[group[a]];
            close.for_each_close(a, [&](std::size_t b) {
                bool thumbnails = own.thumbnail && likeness_[group[b]].thumbnail;
                (thumbnails ? own.needs_thumbnail_histogram : own.needs_photo_histogram) = true;
                bool all_marked = own.thumbnail ? own.needs_thumbnail_histogram &&
                                                      (own.needs_photo_histogram || all_have_thumbnails)
                                                : own.needs_photo_histogram;
                return !all_marked;
            });
        });
    }

    // Those the hashing did not bring along.
    void make_histograms(std::size_t i) {
        Likeness& likeness = likeness_[i];
        if (likeness.needs_thumbnail_histogram && !likeness.thumbnail_histogram)
            likeness.thumbnail_histogram = measures_.histogram(*likeness.thumbnail);
        if (likeness.needs_photo_histogram && !likeness.photo_histogram)
            likeness.photo_histogram = measures_.histogram(timed_[i].file);
    }

    // Each unvisited photo in turn becomes a seed and gathers the later unvisited photos
    // that pass both tests against it (never against the photos it gathered). A seed
    // that gathers nobody is no burst.
    void collect_bursts(const Group& group, const vision::CloseHashes& close,
                        std::vector<std::vector<std::string>>& bursts) const {
        std::vector<bool> visited(group.size(), false);
        for (std::size_t a = 0; a < group.size(); ++a) {
            if (visited[a]) continue;
            visited[a] = true;
            std::vector<std::string> burst{timed_[group[a]].key};
            for (std::size_t b : close.close_after(a)) {
                if (visited[b]) continue;
                if (correlation(likeness_[group[a]], likeness_[group[b]]) < color_threshold_) continue;
                burst.push_back(timed_[group[b]].key);
                visited[b] = true;
            }
            if (burst.size() > 1) bursts.push_back(std::move(burst));
        }
    }

    const std::vector<TimedPhoto>& timed_;
    std::vector<Group> groups_;
    LikenessCache& measures_;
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
    auto bursts = BurstFinder(timed, std::move(groups), likeness_, hamming_threshold, color_threshold).find(thumbnails);
    add_raw_halves(bursts, pairs);
    return apply_burst_corrections(std::move(bursts), photos);
}

}  // namespace orvane
