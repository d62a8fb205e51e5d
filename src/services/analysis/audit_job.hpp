#pragma once
// The batch audit: every photo of a project measured on the audit's pool of worker
// processes, with progress in the project's progress record.
#include "services/analysis/audit_service.hpp"
#include "services/project/project_service.hpp"

#include <string>

namespace orvane {

// Runs the whole audit of the project and stores the results in its document. Starts
// its progress record afresh and ends with `audit` "done" or "error", whatever goes wrong.
// With `pairs` on, each RAW+JPEG pair is measured once, on its JPEG, and both records store it.
void run_batch_audit(const ProjectRef& project, FaceSearch search = FaceSearch::Standard, bool pairs = false);

}  // namespace orvane
