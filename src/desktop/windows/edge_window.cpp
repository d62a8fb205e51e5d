// The window on Windows: Microsoft Edge in app mode (a window of the page alone, without
// the browser's bars) on a profile of Orvane's own under the app-data folder, so it is a
// process of its own that ends when its window closes. The page itself asks before it is
// closed while work would be lost (the browser's leave-page question).
#include "config.hpp"
#include "console.hpp"
#include "desktop/main_window.hpp"
#include "desktop/window.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace orvane::desktop {
namespace fs = std::filesystem;
namespace {

// Where Edge is registered as an application, else where it installs itself.
std::optional<fs::path> edge_program() {
    wchar_t value[MAX_PATH];
    DWORD size = sizeof value;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        size = sizeof value;
        if (RegGetValueW(root, L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe", nullptr,
                         RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS)
            return fs::path(value);
    }
    for (const wchar_t* variable : {L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA"}) {
        const wchar_t* base = _wgetenv(variable);
        if (!base) continue;
        fs::path candidate = fs::path(base) / L"Microsoft" / L"Edge" / L"Application" / L"msedge.exe";
        std::error_code ignored;
        if (fs::is_regular_file(candidate, ignored)) return candidate;
    }
    return std::nullopt;
}

}  // namespace

// A desktop session always has a screen.
bool display_available() { return true; }

void run_main_window(const std::string& url) {
    std::optional<fs::path> edge = edge_program();
    if (!edge) {
        // Without Edge the photographer's own browser shows the page, and Orvane serves on.
        print_line("Microsoft Edge was not found; opening " + url + " in the default browser.");
        ShellExecuteW(nullptr, L"open", platform::wide_text(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        for (;;) Sleep(INFINITE);
    }
    fs::path profile = config::paths().appdata_dir / "Window";
    std::wstring command = L"\"" + edge->wstring() + L"\" --app=" + platform::wide_text(url) +
                           L" --user-data-dir=\"" + profile.wstring() + L"\" --no-first-run --window-size=1400,900";
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(edge->c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        print_line("Could not start Microsoft Edge: " + platform::system_error_text(GetLastError()));
        std::exit(1);
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
}

}  // namespace orvane::desktop
