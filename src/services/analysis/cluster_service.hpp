#pragma once
// Burst grouping: which photos of a project were taken moments apart and show the same
// scene. Keeps what it measured of each thumbnail between calls; one instance serves
// concurrent requests and jobs.
#include "json/json.hpp"
#include "services/analysis/likeness_cache.hpp"
#include "services/metadata/timeline_time.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The clock that orders a shoot: the files' modification times, or the cameras' own
// capture times (which survive a copy that did not keep file times).
enum class BurstClock { FileTime, CameraTime };

struct BurstOptions {
    BurstClock clock = BurstClock::CameraTime;
    // A RAW file and its JPEG are one member: the JPEG is compared, and the RAW file
    // follows it in its group.
    bool pair_raw_jpeg = false;
    // The project's clock offsets per body, laid on the camera's clock.
    ClockOffsets clock_offsets;
};

class ClusterService {
public:
    // 16 lowercase hex digits; "0000000000000000" for a file OpenCV cannot read.
    std::string compute_phash(const std::filesystem::path& image_path) const;

    // Bits in which two hashes of compute_phash differ, 0 to 64.
    int hamming_distance(std::string_view hash1, std::string_view hash2) const;

    // Correlation of the two images' hue-saturation histograms, -1.0 to 1.0; 0.0 when
    // either file cannot be read.
    double compute_color_correlation(const std::filesystem::path& img_path_1,
                                     const std::filesystem::path& img_path_2) const;

    // The burst groups of a project's `photos` map (relative path -> entry; only the keys
    // and their order count): photos whose files' modification times follow each other
    // within `time_threshold_sec`, and among those the ones whose 512-pixel thumbnails lie
    // within `hamming_threshold` bits and correlate at `color_threshold` or more with a
    // seed. Each group lists its seed first, then its members in time order; groups come
    // in time order. Photos whose files are missing are left out. Raises IoError when a
    // modification time cannot be read. With the camera clock, each photo's capture time
    // counts (its file time where the camera gave none), fractions of a second included,
    // and photos of different camera bodies never share a group.
    // The weighted quality of a photo entry (photo_quality.cpp): sharpness, and where a face
    // was found open eyes, smile and a closed mouth, less a little for an ignored photo.
    double score_photo_quality(const json::Value& meta) const;

    std::vector<std::vector<std::string>> group_duplicates(const json::Object& photos,
                                                           const std::filesystem::path& source_dir,
                                                           double time_threshold_sec = 8.0,
                                                           int hamming_threshold = 10,
                                                           double color_threshold = 0.85,
                                                           BurstOptions options = {}) const;

private:
    mutable LikenessCache likeness_;
};

}  // namespace orvane
