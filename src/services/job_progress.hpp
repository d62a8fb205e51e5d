#pragma once
// The progress records the three jobs of a project start with, in one place, so that the
// members and their order (which the status answers keep) are the same whoever starts a job.
#include "json/json.hpp"

#include <cstddef>

namespace orvane {

// audit "running" with its counters 0; the other jobs idle.
json::Object audit_start_record();

// What a project without a record gets when its clustering starts: the other jobs idle.
json::Object clustering_first_record();

// export "running" with `total` photos to copy and no failure yet; the other jobs idle.
json::Object export_start_record(std::size_t total);

}  // namespace orvane
