#pragma once
// The request records of the analysis routes.
#include "models/record.hpp"

namespace orvane::api {

// The query of the routes that name a project: `project_dir`, text, required.
const models::Record& project_dir_query();

// The query of the burst groups: `project_dir`, and `time_source` ("file", the default,
// or "camera").
const models::Record& clusters_query();

// The `time_source` field, shared with the clustering job's body.
const models::Field& time_source_field();

}  // namespace orvane::api
