#pragma once
// The clustering job: the burst groups of a project, and in each the photo that scores
// best marked as its best shot.
#include "services/analysis/cluster_service.hpp"
#include "services/project/project_service.hpp"

#include <memory>
#include <string>

namespace orvane {

// Starts the whole job for the project as a background job, `cluster` "running" beside
// the project's other jobs. Ends with `cluster` "done" or "error", whatever goes wrong;
// stopping the program cancels it between groups, storing nothing.
// With pairing in `options`, a pair is judged by its JPEG and both its files take the verdict.
// The job keeps `clusters` (and its likeness cache) alive while it runs.
void start_batch_clustering(const ProjectRef& project, std::shared_ptr<const ClusterService> clusters,
                            BurstOptions options = {});

}  // namespace orvane
