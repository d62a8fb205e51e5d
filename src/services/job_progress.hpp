#pragma once
// The progress records the three jobs start with, in one place, so that the members and
// their order (which the status answers keep) are the same whoever starts a job; and how
// a job ends when it fails.
#include "json/json.hpp"

#include <cstddef>
#include <exception>
#include <string_view>

namespace orvane {

// audit "running" with its counters 0; the other jobs idle.
json::Object audit_start_record();

// What a project without a record gets when its clustering starts: the other jobs idle.
json::Object clustering_first_record();

// export "running" with `total` photos to copy; the other jobs idle.
void start_export_progress(std::string_view key, std::size_t total);

// The console line `line` followed by the failure's text, and the state of `job` ("audit",
// "cluster", "export") "error": whatever went wrong, the job ends, since a state left at
// "running" would keep the web UI waiting forever.
void end_job_with_error(std::string_view key, std::string_view job, std::string_view line,
                        const std::exception& failure);

}  // namespace orvane
