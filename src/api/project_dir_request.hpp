#pragma once
// The body or query of the routes that name a project by its folder and nothing else.
#include "models/record_of.hpp"

namespace orvane::api {

struct ProjectDirRequest {
    std::string project_dir;

    static const models::RecordOf<ProjectDirRequest>& record();
};

}  // namespace orvane::api
