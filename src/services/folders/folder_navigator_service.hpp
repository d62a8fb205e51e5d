#pragma once
// The folder browser of the web UI: the drives overview (home-folder shortcuts, then the
// drives or the file-system root), one level of sub-folders of a folder, and creating a
// folder. Nothing is kept between calls.
#include "json/json.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace orvane {

// Folder names never listed, compared with the entry's name lower-cased.
inline constexpr std::array<std::string_view, 9> SKIP_FOLDERS = {
    "config.msi",     "$recycle.bin",   "my documents",
    "local settings", "application data", "documents and settings",
    "system volume information", "msocache", "recovery",
};

class FolderNavigatorService {
public:
    // No path, an empty one or "drives" (any letter case): the drives overview, with
    // `current_path` "drives" and an empty `parent_path`. Otherwise the folder's visible
    // sub-folders sorted by lower-cased name, its resolved path and its parent ("drives"
    // for a root). Raises NotFoundError for a path that does not exist,
    // InvalidValueError for one that is not a folder, and IoError "Failed to scan
    // directory: ..." for a folder that cannot be read.
    static json::Object list_folders(std::optional<std::string_view> path);

    // Creates `folder_name` (trimmed of white space; separators in it create nested
    // folders) inside `parent_path` and answers its resolved path and name. Raises
    // InvalidValueError for the overview as parent, an empty name or one that could lead
    // out of the parent (absolute, or with a ".." part), NotFoundError for a missing parent,
    // AlreadyExistsError when something is in the way, IoError when creation fails.
    static json::Object create_folder(std::string_view parent_path, std::string_view folder_name);

    // The overview's drive entries for a mask of present drives (bit 0 is A:) and a way
    // to ask a drive's type: local (3), removable (2) and network (4, 6) drives, in
    // letter order. The operating system is asked only on Windows; the rule is here.
    static json::Array drive_entries(std::uint32_t mask,
                                     const std::function<unsigned(char letter)>& drive_type);
};

}  // namespace orvane
