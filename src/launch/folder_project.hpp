#pragma once
// Opening a photo folder named on the command line.
#include <filesystem>
#include <string>

namespace orvane::launch {

// Makes sure the folder has a project, creating one over its photos when it has none
// (a folder with an unreadable document keeps it: the web UI then says what is wrong),
// and answers the web UI's address of that project. A photo file stands for its folder.
// Raises NotFoundError when the folder does not exist, IoError when it cannot be read.
std::string open_folder_project(const std::filesystem::path& given);

}  // namespace orvane::launch
