#pragma once
// The endpoint functions of the projects module, one file per group: the project
// lifecycle, the recent list and the statistics.
#include "api/project/projects_module.hpp"
#include "http/message.hpp"

namespace orvane::api {

// projects_lifecycle.cpp
http::Response create_project(ProjectsModule& module, const http::Request& request);
http::Response load_project(ProjectsModule& module, const http::Request& request);
http::Response save_project(ProjectsModule& module, const http::Request& request);
http::Response close_project(ProjectsModule& module);

// projects_recent.cpp
http::Response get_recent_projects(ProjectsModule& module);
http::Response remove_recent_project(ProjectsModule& module, const http::Request& request);

// projects_stats.cpp
http::Response get_project_stats(ProjectsModule& module, const http::Request& request);

}  // namespace orvane::api
