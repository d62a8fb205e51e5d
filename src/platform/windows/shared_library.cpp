/*
 * Opens a DLL at run time, looks up its exports and releases it, passing its module handle around
 * as a plain void pointer.
 */
#include "platform/shared_library.hpp"

#include "platform/windows/wide_text.hpp"

#include <windows.h>

namespace orvane::platform {

// The library's own dependencies are looked for beside it first.
void* open_library(const std::filesystem::path& path, std::string& error) {
    // The altered search order is defined only for an absolute path.
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) error = path.string() + ": " + system_error_text(GetLastError());
    return reinterpret_cast<void*>(library);
}

void* library_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// Windows counts the loads of a library; after the last release, addresses obtained from
// library_symbol are no longer valid.
void close_library(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace orvane::platform
