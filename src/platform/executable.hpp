#pragma once
// Where this process's own program lies.
#include <filesystem>

namespace orvane::platform {

// The absolute path of the running executable; empty when the system cannot tell.
std::filesystem::path executable_path();

// True when `path` names a program this process may start.
bool is_executable(const std::filesystem::path& path);

}  // namespace orvane::platform
