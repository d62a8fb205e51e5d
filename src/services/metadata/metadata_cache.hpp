#pragma once
// Photo metadata read once per photo file and kept in a cache file per shoot folder,
// beside the thumbnails: an entry stands while the file keeps its size and modification
// time. Files not yet in the cache are read over all usable processors.
#include "services/metadata/photo_metadata.hpp"

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvane {

struct PhotoFileFacts {
    long long size = 0;
    double file_time = 0.0;  // modification time, seconds since the epoch
    PhotoMetadata metadata;

    // The capture time where the camera gave one, else the file time.
    double shot_seconds() const { return metadata.capture_seconds.value_or(file_time); }
};

// `rel_paths` in the order their photos were shot: by shot time, equal times keeping their
// order; photos without facts (files gone) come last, in their order.
std::vector<std::string> in_shot_order(std::vector<std::string> rel_paths,
                                       const std::unordered_map<std::string, PhotoFileFacts>& facts);

class MetadataCache {
public:
    // The cache files go to <cache_dir>/metadata/.
    explicit MetadataCache(const std::filesystem::path& cache_dir);

    // The facts of each of `rel_paths` (relative to `source_dir`) whose file exists and is
    // regular; the others are left out. Writes the cache file when anything was read anew.
    std::unordered_map<std::string, PhotoFileFacts> facts(const std::filesystem::path& source_dir,
                                                          const std::vector<std::string>& rel_paths) const;

    std::filesystem::path cache_file(const std::filesystem::path& source_dir) const;

private:
    std::filesystem::path folder_;
};

}  // namespace orvane
