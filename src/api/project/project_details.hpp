#pragma once
// The answer of project creation and loading (ProjectDetailsResponse).
#include "json/json.hpp"

namespace orvane::api {

// project_name, source_directory, created_at, settings (validated into the settings
// record), albums, photos_count, photos, source_dir_exists. The photos are moved out of
// `document`, not copied. A part that does not fit raises InvalidValueError.
json::Object project_details(json::Object& document, json::Value created_at);

}  // namespace orvane::api
