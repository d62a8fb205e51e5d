#pragma once
// The clustering job: the burst groups of a project, and in each the photo that scores
// best marked as its best shot.
#include "services/analysis/cluster_service.hpp"
#include "services/project/project_service.hpp"

#include <string>

namespace orvane {

// Runs the whole job for the project. Ends with `cluster` "done" or "error", whatever
// goes wrong.
// With pairing in `options`, a pair is judged by its JPEG and both its files take the verdict.
void run_batch_clustering(const ProjectRef& project, const ClusterService& clusters, BurstOptions options = {});

}  // namespace orvane
