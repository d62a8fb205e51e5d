#pragma once
// The normalised project key, which names a photo folder however its path was written,
// and the project file it leads to.
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane {

// Absolute, links resolved, no trailing separator, lower-cased, backslashes turned into
// forward slashes. A folder that does not exist still has a key.
std::string normalised_project_key(std::string_view folder);

// 32 lower-case hexadecimal digits.
std::string md5_hex(std::string_view bytes);

// <appdata_dir>/projects/project_<md5 of the key>.json. Creates the `projects` folder
// first, on every call; raises IoError when it cannot.
std::filesystem::path project_file_path(const std::filesystem::path& appdata_dir, std::string_view folder);

}  // namespace orvane
