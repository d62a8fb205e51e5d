#pragma once
// The batch audit: every photo of a project measured on the audit's pool of worker
// processes, with progress in the project's progress record.
#include "services/analysis/audit_service.hpp"
#include "services/project/project_service.hpp"

#include <string>

namespace orvane {

// Starts the whole audit of the project as a background job, which stores the results in
// its document. Its progress record starts afresh and ends with `audit` "done" or "error",
// whatever goes wrong; stopping the program cancels it, storing nothing.
// With `pairs` on, each RAW+JPEG pair is measured once, on its JPEG, and both records store it.
void start_batch_audit(const ProjectRef& project, FaceSearch search = FaceSearch::Standard, bool pairs = false);

}  // namespace orvane
