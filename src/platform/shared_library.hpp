#pragma once
// A library of code opened while the program runs.
#include <filesystem>
#include <string>

namespace orvane::platform {

// The library at `path`, or null with the system's reason in `error`.
void* open_library(const std::filesystem::path& path, std::string& error);
// The address of an exported function, or null.
void* library_symbol(void* library, const char* name);
void close_library(void* library);

}  // namespace orvane::platform
