#pragma once
// The project a request names, resolved once at the API boundary and passed down.
#include "services/project/project_service.hpp"

#include <string_view>

namespace orvane::api {

// The folder's project, whose document file must exist: answers 404 "Project
// configuration file not found." when it does not, or names the folder the project was
// moved to. A failure to look raises IoError.
ProjectRef project_with_document(const ProjectService& projects, std::string_view folder);

}  // namespace orvane::api
