#pragma once
// Moving a project to the folder its photos were moved to: the document goes to the
// project file of the new folder, with `source_directory` changed and every mark, album
// and metric kept.
#include "services/project/project_service.hpp"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace orvane {

struct MovedProject {
    json::Value document;  // as written to the new project file
    std::filesystem::path project_file;
    std::size_t photos = 0;  // photos of the document
    std::size_t found = 0;   // of those, the ones present in the new folder
};

// Under the project document lock: reads the project of `from`, checks that `to` is
// another folder that holds at least one of its photos and has no project of its own,
// writes the document there and removes the old project file.
// Raises NotFoundError (no project for `from`, `to` not a folder), AlreadyExistsError
// (`to` has a project), InvalidValueError (the same folder, or none of the photos in it)
// and IoError.
MovedProject move_project(const ProjectService& projects, std::string_view from, std::string_view to);

}  // namespace orvane
