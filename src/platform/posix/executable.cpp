/*
 * Finds the running program through Linux's /proc/self/exe link and asks the system for execute
 * permission.
 */
#include "platform/executable.hpp"

#include <unistd.h>

namespace orvane::platform {

std::filesystem::path executable_path() {
    std::error_code error;
    // With an error_code, canonical does not throw when the link cannot be resolved; the answer is
    // then empty.
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", error);
    return error ? std::filesystem::path() : exe;
}

std::filesystem::path program_file(const std::filesystem::path& name) { return name; }

bool is_executable(const std::filesystem::path& path) { return ::access(path.c_str(), X_OK) == 0; }

}  // namespace orvane::platform
