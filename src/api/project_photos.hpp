#pragma once
// The `photos` map of a folder's project document, for the routes that read a project
// without changing it.
#include "json/json.hpp"
#include "services/project/project_service.hpp"

#include <string>

namespace orvane::api {

// None at all is an empty map; no document answers 404 "Project configuration file not
// found."; a `photos` that is not an object raises TypeFailure.
json::Object project_photos(const ProjectService& projects, const std::string& folder);

// The folder's whole document, for routes that need more of it than its photos, and the
// photos map taken out of it (as project_photos answers it).
json::Value project_document(const ProjectService& projects, const std::string& folder);
json::Object photos_member(json::Value& document);

}  // namespace orvane::api
