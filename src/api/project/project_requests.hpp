#pragma once
// Request records of the projects area beside project creation's (models/project_models).
#include "models/record.hpp"

namespace orvane::api {

// Query of load and statistics: `source_directory`, required.
const models::Record& source_directory_query();

// `path` (required) and `delete_disk` (true, false or null; default false).
const models::Record& remove_recent_request();

// The whole document the web UI holds, plus `is_manual`. `albums` must also hold only
// objects, which record_checks verifies.
const models::Record& project_save_request();

}  // namespace orvane::api
