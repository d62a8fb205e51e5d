#pragma once
// The request records of the analysis routes.
#include "models/record.hpp"

namespace orvane::api {

// The query of the routes that name a project: `project_dir`, text, required.
const models::Record& project_dir_query();

}  // namespace orvane::api
