#pragma once
// Where this process's own program lies.
#include <filesystem>

namespace orvane::platform {

// The absolute path of the running executable; empty when the system cannot tell.
std::filesystem::path executable_path();

// The file of the program named `name` (on Windows with ".exe").
std::filesystem::path program_file(const std::filesystem::path& name);

// True when `path` names a program this process may start.
bool is_executable(const std::filesystem::path& path);

}  // namespace orvane::platform
