#include "config.hpp"

#include "console.hpp"
#include "failures.hpp"
#include "platform/executable.hpp"

#include <cstdlib>

namespace orvane::config {
namespace fs = std::filesystem;

const char* const APP_VERSION = ORVANE_VERSION;

namespace {

fs::path executable_dir() {
    fs::path exe = platform::executable_path();
    return exe.empty() ? fs::current_path() : exe.parent_path();
}

fs::path appdata_base() {
    if (const char* local = std::getenv("LOCALAPPDATA")) return fs::path(local);
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / ".config";
}

bool names_a_folder(const char* value) {
    std::error_code error;
    return value && *value && fs::is_directory(fs::path(value), error);
}

}  // namespace

fs::path temporary_folder() {
    for (const char* variable : {"TMPDIR", "TEMP", "TMP"}) {
        const char* value = std::getenv(variable);
        if (!value) continue;
        if (names_a_folder(value)) return fs::path(value);
        print_line(std::string("Warning: ") + variable + " ('" + value +
                   "') names no folder; the temporary folder is '/tmp'.");
        break;
    }
    return fs::path("/tmp");
}

namespace {

bool holds_resources(const fs::path& folder) {
    std::error_code error;
    return fs::is_directory(folder / "frontend_dist", error) || fs::is_directory(folder / "models", error);
}

// A build folder keeps the read-only data beside the executable; an installed program
// finds it in its data folder, taken relative to the executable (in the command folder,
// or among the programs only it starts) so that an unpacked package runs from any root.
// When none holds it, the executable's own folder stands, and the web UI answers with
// its setup page.
fs::path resource_dir_for(const fs::path& base_dir) {
    if (holds_resources(base_dir)) return base_dir;
    for (const char* relative : {ORVANE_INSTALLED_DATA_DIR, ORVANE_PROGRAMS_DATA_DIR}) {
        fs::path installed = (base_dir / relative).lexically_normal();
        if (holds_resources(installed)) return installed;
    }
    return base_dir;
}

void create_folder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) IoError::raise(error, folder);
}

Paths load() {
    Paths p;
    p.base_dir = executable_dir();
    p.appdata_dir = appdata_base() / APP_NAME;
    p.settings_file = p.appdata_dir / "settings.json";
    p.projects_manifest_file = p.appdata_dir / "projects.json";
    p.default_cache_dir = temporary_folder() / CACHE_DIR_NAME;
    p.resource_dir = resource_dir_for(p.base_dir);
    p.dist_dir = p.resource_dir / "frontend_dist" / "browser";
    create_folder(p.appdata_dir);
    create_folder(p.default_cache_dir);
    return p;
}

}  // namespace

const Paths& paths() {
    static const Paths loaded = load();
    return loaded;
}

fs::path installed_programs_dir() { return (executable_dir() / ORVANE_INSTALLED_PROGRAMS_DIR).lexically_normal(); }

std::vector<fs::path> program_places(const std::string& name) {
    return {executable_dir() / name, installed_programs_dir() / name};
}

std::string server_origin() {
    return std::string("http://") + API_HOST + ":" + std::to_string(API_PORT);
}

}  // namespace orvane::config
