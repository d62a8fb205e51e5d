// The recent-projects list: listing, and removing an entry with or without the project's
// files.
#include "api/project/project_requests.hpp"
#include "api/project/projects_endpoints.hpp"
#include "console.hpp"
#include "http/validation.hpp"
#include "json/stored_json.hpp"
#include "services/project/folder_scan.hpp"
#include "services/path_exists.hpp"
#include "services/project/project_document.hpp"

namespace orvane::api {
namespace fs = std::filesystem;

namespace {

// The document's settings may name a file of its own (`custom_save_path`). Documents come
// from anywhere (a save, a picked file), so only a regular file with a .json name is
// deleted; a folder, a device or any other file it names is left alone. Unreadable or
// unparsable documents name nothing.
void delete_custom_save_file(const fs::path& project_file) {
    json::StoredJson stored = json::read_stored(project_file);
    if (!stored.value) return;
    const json::Value* settings = document_object(*stored.value).if_contains("settings");
    if (!settings) return;
    if (!settings->is_object()) throw TypeFailure("The project document's 'settings' is not an object.");
    const json::Value* custom = settings->get_object().if_contains("custom_save_path");
    if (!custom || custom->is_null()) return;
    if (!custom->is_string()) throw TypeFailure("The project's 'custom_save_path' is not a text.");
    fs::path target(std::string(custom->get_string()));
    std::error_code error;
    if (target.empty() || fs::symlink_status(target, error).type() != fs::file_type::regular) return;
    if (!is_json_file_name(target.filename().string())) return;
    fs::remove(target, error);
}

// Whatever sits at the document's path, only a regular file is removed: a folder there
// (made by hand, or by another program) is a failure like any other.
void remove_regular_file(const fs::path& file) {
    std::error_code error;
    fs::file_type type = fs::symlink_status(file, error).type();
    if (error) IoError::raise(error, file);
    if (type == fs::file_type::directory) IoError::raise(std::make_error_code(std::errc::is_a_directory), file);
    if (type != fs::file_type::regular) IoError::raise(std::make_error_code(std::errc::invalid_argument), file);
    if (!fs::remove(file, error) && error) IoError::raise(error, file);
}

void delete_project_files(const ProjectService& projects, const std::string& folder) {
    try {
        fs::path file = projects._get_project_file(folder);
        if (!path_exists(file)) return;
        delete_custom_save_file(file);
        remove_regular_file(file);
        print_line("Deleted project config from disk: " + file.string());
    } catch (const IoError& failure) {
        print_line(std::string("Warning: Failed to delete project config from disk: ") + failure.what());
    }
}

}  // namespace

http::Response get_recent_projects(ProjectsModule& module) {
    return http::Response::json(module.recent.get_recent_projects());
}

http::Response remove_recent_project(ProjectsModule& module, const http::Request& request) {
    auto body = http::body_record(request, RemoveRecentRequest::record());
    if (body.delete_disk == true) delete_project_files(module.projects, body.path);
    try {
        module.recent.remove_recent_project(body.path);
    } catch (const IoError& failure) {
        print_line(std::string("Error removing recent project: ") + failure.what());
        throw HttpError(500, std::string("Failed to remove project: ") + failure.what());
    }
    return http::Response::success("Project removed from recent list.");
}

}  // namespace orvane::api
