// The folder browser's routes: one level of folders (or the drives overview) and
// creating a folder.
#include "api/failure_log.hpp"
#include "api/project/projects_module.hpp"
#include "http/validation.hpp"
#include "services/folders/folder_navigator_service.hpp"

namespace orvane::api {
namespace {

using models::Kind;

const models::Record& list_folders_query() {
    static const models::Record query{"ListFoldersQuery", {{"path", Kind::Text, true, json::Value(nullptr)}}};
    return query;
}

const models::Record& create_folder_request() {
    static const models::Record request{
        "CreateFolderRequest",
        {
            {"parent_path", Kind::Text, false, std::nullopt},
            {"folder_name", Kind::Text, false, std::nullopt},
        },
    };
    return request;
}

http::Response list_folders(const http::Request& request) {
    json::Object query = http::query_record(request, list_folders_query());
    const json::Value& path = query.at("path");
    std::optional<std::string_view> folder;
    if (path.is_string()) folder = path.get_string();
    try {
        return http::Response::json(FolderNavigatorService::list_folders(folder));
    } catch (const NotFoundError& failure) {
        throw HttpError(404, failure.what());
    } catch (const IoError& failure) {
        raise_server_failure(
            "Error in /projects/list-folders route:", "Logical folders listing failed: ", failure);
    }
}

http::Response create_folder(const http::Request& request) {
    json::Object body = http::body_record(request, create_folder_request());
    try {
        return http::Response::json(FolderNavigatorService::create_folder(
            body.at("parent_path").get_string(), body.at("folder_name").get_string()));
    } catch (const InvalidValueError& failure) {
        throw HttpError(400, failure.what());
    } catch (const AlreadyExistsError& failure) {
        throw HttpError(400, failure.what());
    } catch (const NotFoundError& failure) {
        throw HttpError(404, failure.what());
    } catch (const IoError& failure) {
        raise_server_failure("Error in /projects/create-folder route:", "Folder creation failed: ", failure);
    }
}

}  // namespace

void add_folder_routes(http::Router& router, std::shared_ptr<ProjectsModule>) {
    router.get("/list-folders", list_folders);
    router.post("/create-folder", create_folder);
}

}  // namespace orvane::api
