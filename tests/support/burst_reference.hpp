#pragma once
// Burst grouping as its definition reads, for checking the service's answer: sort by
// modification time, cut into runs, then the seed walk over every pair of a run, with the
// service's measures on the 512-pixel thumbnails (or the photo files when a thumbnail
// cannot be had) as decoded by OpenCV's own reader. Files that are one file (hard links) are measured once.
#include "json/json.hpp"
#include "services/analysis/cluster_service.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::testing {

using Bursts = std::vector<std::vector<std::string>>;

Bursts group_by_definition(const ClusterService& service, const json::Object& photos,
                           const std::filesystem::path& folder, double time_threshold = 8.0,
                           int hamming_threshold = 10, double color_threshold = 0.85);

}  // namespace orvane::testing
