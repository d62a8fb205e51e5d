/*
 * Finds the running program's path and applies the Windows naming rule for programs, the .exe
 * ending.
 */
#include "platform/executable.hpp"

#include <windows.h>

#include <string>

namespace orvane::platform {

std::filesystem::path executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0) return {};
        // A truncated path returns the full buffer size, so only a smaller length is complete;
        // otherwise the buffer grows from 260 to 520, 1040 and so on.
        if (length < buffer.size()) return std::filesystem::path(buffer.substr(0, length));
        buffer.resize(buffer.size() * 2);
    }
}

std::filesystem::path program_file(const std::filesystem::path& name) {
    std::filesystem::path file = name;
    // Appends rather than replacing an extension: "tool.v2" becomes "tool.v2.exe".
    return file += L".exe";
}

bool is_executable(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace orvane::platform
