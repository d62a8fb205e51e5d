#pragma once
// The batch audit: every photo of a project measured on the audit's pool of worker
// processes, with progress in the project's progress record.
#include "services/analysis/audit_service.hpp"
#include "services/project/project_service.hpp"

#include <string>

namespace orvane {

// The record an audit starts with: audit "running", its counters 0, the other jobs idle.
json::Object initial_audit_progress();

// Runs the whole audit of the project whose photo folder is `project_dir` and stores the
// results in its document. Ends with `audit` "done" or "error", whatever goes wrong. With
// pairing, each RAW+JPEG pair is measured once, on its JPEG, and both records store it.
void run_batch_audit(const std::string& project_dir, const ProjectService& projects,
                     FaceSearch search = FaceSearch::Standard, bool pair_raw_jpeg = false);

}  // namespace orvane
