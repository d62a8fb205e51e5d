#pragma once
// The progress records the three jobs start with, in one place, so that the members and
// their order (which the status answers keep) are the same whoever starts a job.
#include <cstddef>
#include <string_view>

namespace orvane {

// audit "running" with its counters 0; the other jobs idle.
void start_audit_progress(std::string_view key);

// cluster "running"; a project without a record gets the other jobs idle first.
void start_clustering_progress(std::string_view key);

// export "running" with `total` photos to copy; the other jobs idle.
void start_export_progress(std::string_view key, std::size_t total);

}  // namespace orvane
