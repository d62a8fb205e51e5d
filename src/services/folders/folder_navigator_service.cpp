#include "services/folders/folder_navigator_service.hpp"

#include "json/utf8.hpp"
#include "services/forward_slashes.hpp"
#include "services/path_exists.hpp"
#include "services/text_case.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvane {
namespace {
namespace fs = std::filesystem;

// Paths arrive and leave as UTF-8 texts; fs::path is built from them explicitly so that
// no local code page is involved on Windows.
fs::path utf8_path(std::string_view text) {
    // A null character would silently cut the path short in every system call.
    if (text.find('\0') != std::string_view::npos) throw InvalidValueError("embedded null byte");
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string path_text(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The form the web UI gets: forward slashes only.
std::string slash_text(const fs::path& path) {
    return forward_slashes(path_text(path));
}

// The path as written, without repeated or trailing separators and "." parts; ".."
// stays, since folding it would change where a linked path leads.
fs::path lexical_form(const fs::path& path) {
    fs::path form = path.root_name();
    form += path.root_directory();
    for (const fs::path& part : path.relative_path())
        if (!part.empty() && part != ".") form /= part;
    return form.empty() ? fs::path(".") : form;
}

// Absolute, with symbolic links resolved as far as the path exists.
fs::path resolved_path(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(lexical_form(path), error);
    if (!error) absolute = fs::weakly_canonical(absolute, error);
    if (error) IoError::raise(error, path);
    return absolute;
}

constexpr std::string_view SHORTCUT_PREFIX = "\u2B50 ";

struct Shortcut {
    std::string_view name;
    std::string_view folder;
};
constexpr std::array<Shortcut, 4> SHORTCUTS = {{
    {"Desktop", "Desktop"},
    {"Documents", "Documents"},
    {"Downloads", "Downloads"},
    {"Pictures (Photos)", "Pictures"},
}};

json::Object folder_entry(std::string_view name, std::string_view path) {
    return json::Object{{"name", name}, {"path", path}};
}

bool is_overview(std::string_view path) {
    constexpr std::string_view OVERVIEW = "drives";
    auto same_letter = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
    return path.empty() ||
           std::equal(path.begin(), path.end(), OVERVIEW.begin(), OVERVIEW.end(), same_letter);
}

fs::path home_folder() {
#ifdef _WIN32
    if (const wchar_t* profile = _wgetenv(L"USERPROFILE")) return fs::path(profile);
#else
    if (const char* home = std::getenv("HOME")) return fs::path(home);
    if (const passwd* user = getpwuid(getuid())) return fs::path(user->pw_dir);
#endif
    return {};
}

void add_shortcuts(json::Array& folders) {
    fs::path home = home_folder();
    if (home.empty()) return;
    for (const Shortcut& shortcut : SHORTCUTS) {
        fs::path folder = home / shortcut.folder;
        std::error_code error;
        if (!fs::is_directory(folder, error)) continue;
        try {
            folders.push_back(folder_entry(std::string(SHORTCUT_PREFIX) + std::string(shortcut.name),
                                           slash_text(resolved_path(folder))));
        } catch (const IoError&) {
            // A shortcut that cannot be resolved is left out; the overview goes on.
        }
    }
}

#ifdef _WIN32
void add_roots(json::Array& folders) {
    auto drive_type = [](char letter) {
        const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
        return static_cast<unsigned>(GetDriveTypeW(root));
    };
    for (auto& drive : FolderNavigatorService::drive_entries(GetLogicalDrives(), drive_type))
        folders.push_back(std::move(drive));
}
#else
void add_roots(json::Array& folders) { folders.push_back(folder_entry("Root (/) ", "/")); }
#endif

json::Object drives_overview() {
    json::Array folders;
    add_shortcuts(folders);
    add_roots(folders);
    return json::Object{{"current_path", "drives"}, {"parent_path", ""}, {"folders", std::move(folders)}};
}

[[noreturn]] void scan_failure(std::error_code code, const fs::path& folder) {
    try {
        IoError::raise(code, folder);
    } catch (const IoError& failure) {
        // Always a plain I/O failure: a folder that vanished since the existence test is
        // a failed scan, not a missing path.
        throw IoError(std::string("Failed to scan directory: ") + failure.what());
    }
}

bool is_hidden(const std::string& name) {
    if (name.starts_with('.')) return true;
    std::string folded = lower_case(name);
    return std::find(SKIP_FOLDERS.begin(), SKIP_FOLDERS.end(), folded) != SKIP_FOLDERS.end();
}

struct Listed {
    std::string sort_key;
    std::string name;
    std::string path;
};

// One level of sub-folders. Links to folders are not listed; an entry that cannot be
// tested is left out.
std::vector<Listed> scan_folders(const fs::path& folder, const fs::path& shown) {
    std::vector<Listed> listed;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code entry_error;
        if (entry->symlink_status(entry_error).type() != fs::file_type::directory || entry_error) continue;
        std::string name = path_text(entry->path().filename());
        // A name that is not UTF-8 cannot be answered (nor sent back); it is passed over,
        // as the photo scan does, instead of failing its whole folder.
        if (is_hidden(name) || json::find_utf8_fault(name)) continue;
        listed.push_back({lower_case(name), name, slash_text(shown / entry->path().filename())});
    }
    if (error) scan_failure(error, folder);
    return listed;
}

// "drives" for a path that is lexically its own parent (a root, a drive, "."), else
// the resolved parent.
std::string parent_text(const fs::path& shown) {
    if (!shown.has_relative_path() || shown == ".") return "drives";
    fs::path parent = shown.parent_path();
    return slash_text(resolved_path(parent.empty() ? fs::path(".") : parent));
}

json::Object folder_listing(std::string_view text) {
    fs::path folder = utf8_path(text);
    if (!path_exists(folder)) throw NotFoundError("Path '" + std::string(text) + "' does not exist.");
    std::error_code error;
    if (!fs::is_directory(folder, error) && !error)
        throw InvalidValueError("Path '" + std::string(text) + "' is not a folder.");
    fs::path shown = lexical_form(folder);
    std::vector<Listed> listed = scan_folders(folder, shown);
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b) { return a.sort_key < b.sort_key; });
    json::Array folders;
    folders.reserve(listed.size());
    for (const Listed& entry : listed) folders.push_back(folder_entry(entry.name, entry.path));
    std::string parent = parent_text(shown);
    return json::Object{
        {"current_path", slash_text(resolved_path(folder))},
        {"parent_path", parent},
        {"folders", std::move(folders)},
    };
}

// Creates the last folder of `target` after its missing parents, failing when it is
// there already (which a plain create_directories would accept).
void create_new_folder(const fs::path& target) {
    std::error_code error;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), error);
    if (error) IoError::raise(error, target.parent_path());
    bool created = fs::create_directory(target, error);
    if (error) IoError::raise(error, target);
    if (!created) IoError::raise(std::make_error_code(std::errc::file_exists), target);
}

// The new folder is made inside its parent: a name that could lead elsewhere (absolute,
// or with a ".." part) is refused. ".." alone names a folder that exists, and is refused
// as such.
void require_inside_parent(const std::string& name) {
    if (name != ".." && leads_outside(utf8_path(name)))
        throw InvalidValueError("Folder name '" + name + "' must stay inside the parent folder: no leading '/' and no '..'.");
}

}  // namespace

json::Object FolderNavigatorService::list_folders(std::optional<std::string_view> path) {
    if (!path || is_overview(*path)) return drives_overview();
    return folder_listing(*path);
}

json::Object FolderNavigatorService::create_folder(std::string_view parent_path,
                                                   std::string_view folder_name) {
    if (is_overview(parent_path))
        throw InvalidValueError(
            "Cannot create a folder directly in root drives overview. Select a drive or folder first.");
    std::string clean_name(json::trim(folder_name));
    if (clean_name.empty()) throw InvalidValueError("Folder name cannot be empty.");
    require_inside_parent(clean_name);
    fs::path parent = utf8_path(parent_path);
    std::error_code error;
    if (!fs::is_directory(parent, error))
        throw NotFoundError("Parent directory '" + std::string(parent_path) + "' does not exist.");
    fs::path target = lexical_form(parent / utf8_path(clean_name));
    if (path_exists(target)) throw AlreadyExistsError("Folder '" + clean_name + "' already exists.");
    create_new_folder(target);
    std::string path = slash_text(resolved_path(target));
    return json::Object{{"status", "success"}, {"path", path}, {"name", clean_name}};
}

json::Array FolderNavigatorService::drive_entries(std::uint32_t mask,
                                                  const std::function<unsigned(char letter)>& drive_type) {
    json::Array drives;
    for (int bit = 0; bit < 26; ++bit) {
        if (!(mask & (std::uint32_t{1} << bit))) continue;
        char letter = static_cast<char>('A' + bit);
        std::string_view label;
        switch (drive_type(letter)) {
            case 2: label = "Removable Disk"; break;
            case 3: label = "Local Disk"; break;
            case 4:
            case 6: label = "Network Drive"; break;
            default: continue;
        }
        std::string drive(1, letter);
        drives.push_back(folder_entry(std::string(label) + " (" + drive + ":)", drive + ":/"));
    }
    return drives;
}

}  // namespace orvane
