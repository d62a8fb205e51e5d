#pragma once
// Request records of the projects area beside project creation's (models/project_models).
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

// The whole document the web UI holds, plus `is_manual`.
struct ProjectSaveRequest {
    std::string source_directory;
    std::string project_name;
    std::optional<std::string> created_at;
    json::Object settings;
    models::ObjectMap albums;
    json::Object photos;
    std::optional<bool> is_manual = false;  // null is the same as false

    static const models::RecordOf<ProjectSaveRequest>& record();
};

}  // namespace orvane::api
