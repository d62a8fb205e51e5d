#include "support/burst_reference.hpp"

#include "config.hpp"
#include "json/file_identity.hpp"
#include "services/thumbnails/image_service.hpp"
#include "vision/similarity.hpp"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <map>
#include <utility>

namespace orvane::testing {

namespace fs = std::filesystem;

namespace {

struct Timed {
    std::string key;
    fs::path file;
    double time;
};

// The picture as OpenCV's own reader gives it, for files it recognises: the pixels the
// service's measures were defined on, whichever decoder the service uses.
cv::Mat opencv_picture(const fs::path& file, int flags) {
    std::error_code unreadable;
    if (!fs::is_regular_file(file, unreadable) || !cv::haveImageReader(file.string())) return {};
    return cv::imread(file.string(), flags);
}

// The hash and the colour histogram of each file, measured once per file.
class Measures {
public:
    std::string hash(const fs::path& file) {
        auto [at, added] = hashes_.try_emplace(key_of(file));
        if (added) {
            cv::Mat grey = opencv_picture(file, cv::IMREAD_GRAYSCALE);
            at->second = vision::hash_text(grey.empty() ? 0 : vision::perceptual_hash(grey));
        }
        return at->second;
    }

    // compute_color_correlation's answer, from histograms made once per file.
    double correlation(const fs::path& a, const fs::path& b) {
        const cv::Mat& first = histogram(a);
        const cv::Mat& second = histogram(b);
        return first.empty() || second.empty() ? 0.0 : vision::histogram_correlation(first, second);
    }

private:
    using FileKey = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

    static FileKey key_of(const fs::path& file) {
        json::FileIdentity identity = json::identity_of(file).value_or(json::FileIdentity{});
        return {identity.device, identity.inode};
    }

    const cv::Mat& histogram(const fs::path& file) {
        auto [at, added] = histograms_.try_emplace(key_of(file));
        if (added) {
            cv::Mat colour = opencv_picture(file, cv::IMREAD_COLOR);
            if (!colour.empty()) at->second = vision::hue_saturation_histogram(colour);
        }
        return at->second;
    }

    std::map<FileKey, std::string> hashes_;
    std::map<FileKey, cv::Mat> histograms_;
};

}  // namespace

Bursts group_by_definition(const ClusterService& service, const json::Object& photos, const fs::path& folder,
                           double time_threshold, int hamming_threshold, double color_threshold) {
    std::vector<Timed> timed;
    for (const auto& entry : photos) {
        fs::path file = folder / std::string(entry.key());
        if (fs::exists(file)) timed.push_back({std::string(entry.key()), file, modification_time(file)});
    }
    std::stable_sort(timed.begin(), timed.end(), [](auto& a, auto& b) { return a.time < b.time; });
    ImageService images(config::paths().default_cache_dir);
    std::vector<fs::path> measured;  // the thumbnail, or the photo when there is none
    for (const Timed& photo : timed) {
        try {
            measured.push_back(images.get_thumbnail(photo.file, 512));
        } catch (const Failure&) {
            measured.push_back(photo.file);
        }
    }
    Measures measures;
    std::vector<std::string> hashes;
    for (const fs::path& file : measured) hashes.push_back(measures.hash(file));
    Bursts bursts;
    for (std::size_t start = 0, end = 0; start < timed.size(); start = end) {
        for (end = start + 1; end < timed.size() && timed[end].time - timed[end - 1].time <= time_threshold;) ++end;
        if (end - start < 2) continue;
        std::vector<bool> visited(end - start, false);
        for (std::size_t i = start; i < end; ++i) {
            if (visited[i - start]) continue;
            visited[i - start] = true;
            std::vector<std::string> burst{timed[i].key};
            for (std::size_t j = i + 1; j < end; ++j) {
                if (visited[j - start] || service.hamming_distance(hashes[i], hashes[j]) > hamming_threshold) continue;
                bool thumbnails = measured[i] != timed[i].file && measured[j] != timed[j].file;
                double correlation = thumbnails ? measures.correlation(measured[i], measured[j])
                                                : measures.correlation(timed[i].file, timed[j].file);
                if (correlation < color_threshold) continue;
                burst.push_back(timed[j].key);
                visited[j - start] = true;
            }
            if (burst.size() > 1) bursts.push_back(burst);
        }
    }
    return bursts;
}

}  // namespace orvane::testing
