#pragma once
// The clustering job: the burst groups of a project, and in each the photo that scores
// best marked as its best shot.
#include "services/analysis/cluster_service.hpp"
#include "services/project/project_service.hpp"

#include <string>

namespace orvane {

// Runs the whole job for the project whose photo folder is `project_dir`. Ends with
// `cluster` "done" or "error", whatever goes wrong. With pairing, a pair is judged by its
// JPEG and both its files take the verdict.
void run_batch_clustering(const std::string& project_dir, const ProjectService& projects,
                          const ClusterService& clusters, BurstOptions options = {});

}  // namespace orvane
