#pragma once
#include <filesystem>

namespace orvane {

// Whether something exists at `path` (links followed). A missing file, or a path through
// something that is not a folder, is simply absent; any other failure to look (a folder
// that may not be searched) raises IoError rather than passing for absence.
bool path_exists(const std::filesystem::path& path);

// Whether the name is taken by anything, a dangling link included (links not followed).
bool name_taken(const std::filesystem::path& path);

// Whether a name joined to a folder could lead out of it: an absolute path, or one with
// a ".." part.
bool leads_outside(const std::filesystem::path& name);

}  // namespace orvane
