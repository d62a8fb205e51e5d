#pragma once
// Request records of the projects area beside project creation's and saving's
// (models/project_models).
#include "models/record_of.hpp"

namespace orvane::api {

// Query of load and statistics.
struct ProjectQuery {
    std::string source_directory;

    static const models::RecordOf<ProjectQuery>& record();
};

struct RemoveRecentRequest {
    std::string path;
    std::optional<bool> delete_disk = false;  // null is the same as false

    static const models::RecordOf<RemoveRecentRequest>& record();
};

}  // namespace orvane::api
