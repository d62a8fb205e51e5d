/*
 * Loads libraries through dlopen, resolving all symbols at once so that a missing function fails
 * in open_library, and keeping their names out of other libraries' lookups.
 */
#include "platform/shared_library.hpp"

#include <dlfcn.h>

namespace orvane::platform {

void* open_library(const std::filesystem::path& path, std::string& error) {
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) error = ::dlerror();
    return library;
}

void* library_symbol(void* library, const char* name) { return ::dlsym(library, name); }

void close_library(void* library) { ::dlclose(library); }

}  // namespace orvane::platform
