#pragma once
// Fixed constants and the per-user locations every other module takes its paths from.
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::config {

inline constexpr const char* APP_NAME = "Orvane";
inline constexpr const char* CACHE_DIR_NAME = "OrvaneCache";
inline constexpr const char* DEFAULT_HOST = "127.0.0.1";
inline constexpr int DEFAULT_PORT = 8010;
inline constexpr const char* API_HOST = DEFAULT_HOST;
inline constexpr int API_PORT = DEFAULT_PORT;

// The program's version, set once in the build.
extern const char* const APP_VERSION;

struct Paths {
    std::filesystem::path base_dir;                // the executable's own folder, links resolved
    std::filesystem::path appdata_dir;             // settings, recent list, project documents
    std::filesystem::path settings_file;
    std::filesystem::path projects_manifest_file;
    std::filesystem::path default_cache_dir;       // thumbnail cache in the temporary folder
    std::filesystem::path resource_dir;            // read-only data: web UI and model bundle,
                                                   // beside the executable or installed
    std::filesystem::path dist_dir;                // resource_dir / frontend_dist / browser
};

// The locations, computed from the environment at the first call. The first call also
// creates the app-data and cache folders; a folder that cannot be created raises.
const Paths& paths();

// The folder TMPDIR (else TEMP, else TMP) names, or /tmp when none is set; a variable
// that is empty or names no folder is passed over for /tmp, with a warning line, instead
// of stopping the start-up.
std::filesystem::path temporary_folder();

// Where the package installs the programs only this one starts (the audit's worker),
// relative to this executable.
std::filesystem::path installed_programs_dir();

// Where a file that only this program uses (the audit's worker, a library it opens) is
// looked for, first to last: beside this executable (as built), then in
// installed_programs_dir() (as installed).
std::vector<std::filesystem::path> program_places(const std::string& name);

// "http://127.0.0.1:8010": the window's address and the default allowed origin.
std::string server_origin();

}  // namespace orvane::config
