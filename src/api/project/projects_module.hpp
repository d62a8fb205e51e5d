#pragma once
// The projects API module's instances, built once when its router is built and shared by
// every route of the module (project lifecycle, recent list, statistics, folders, export).
#include "config.hpp"
#include "http/router.hpp"
#include "services/project/project_service.hpp"
#include "services/project/recent_service.hpp"
#include "services/project/settings_service.hpp"

#include <memory>
#include <mutex>

namespace orvane::api {

struct ProjectsModule {
    ProjectService projects;
    RecentService recent{config::paths().projects_manifest_file};
    SettingsService settings{config::paths().settings_file};
};

// Routes added to the /projects router by their own files.
void add_folder_routes(http::Router& router, std::shared_ptr<ProjectsModule> module);  // projects_folders.cpp
void add_export_routes(http::Router& router, std::shared_ptr<ProjectsModule> module);  // projects_export.cpp
void add_move_routes(http::Router& router, std::shared_ptr<ProjectsModule> module);    // projects_move.cpp
void add_event_routes(http::Router& router, std::shared_ptr<ProjectsModule> module);   // projects_events.cpp
void add_album_routes(http::Router& router, std::shared_ptr<ProjectsModule> module);   // projects_albums.cpp

}  // namespace orvane::api
