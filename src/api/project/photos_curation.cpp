// Status and album changes: each endpoint reads its body, names the project and makes one
// change of the project document (services/project/photo_edits.cpp).
#include "api/failure_log.hpp"
#include "api/project/photo_requests.hpp"
#include "api/project/photos_module.hpp"
#include "api/project_lookup.hpp"
#include "http/validation.hpp"
#include "services/project/project_document.hpp"

namespace orvane::api {
namespace {

struct FailureReport {
    std::string_view line;
    std::string_view prefix;
};

// Runs `edit` on the folder's project; I/O and syntax failures are answered 500 with the
// report's line and prefix.
template <class Edit>
void edit_project(const ProjectService& projects, std::string_view project_dir, const FailureReport& report,
                  Edit&& edit) {
    try {
        edit(project_with_document(projects, project_dir));
    } catch (const UnregisteredPhoto& failure) {
        throw HttpError(404, failure.what());
    } catch (const IoError& failure) {
        raise_server_failure(report.line, report.prefix, failure);
    } catch (const json::SyntaxError& failure) {
        raise_server_failure(report.line, report.prefix, failure);
    }
}

http::Response set_photo_status(const PhotosModule& module, const http::Request& request) {
    json::Object body = http::body_record(request, photo_action_request());
    const json::String& status = body.at("status").as_string();
    edit_project(module.projects, body.at("project_dir").as_string(),
                 {"Error updating photo action:", "Failed to update photo state on disk: "},
                 [&](const ProjectRef& project) { orvane::set_photo_status(project, body.at("photo_path").as_string(), status); });
    return http::Response::success("Photo status updated to '" + std::string(status) + "'.");
}

http::Response set_batch_status(const PhotosModule& module, const http::Request& request) {
    const models::Record& record = batch_photo_action_request();
    json::Object body = http::body_record(request, record);
    json::Array actions;
    try {
        actions = models::validated_list(body.at("actions"), batch_photo_action(), {"actions", record.name});
    } catch (const ValidationFailure& failure) {
        throw RequestValidationFailure(failure);
    }
    BatchOutcome outcome;
    edit_project(module.projects, body.at("project_dir").as_string(),
                 {"Error in batch photo action:", "Failed to batch update photo states: "},
                 [&](const ProjectRef& project) { outcome = set_photo_statuses(project, actions); });
    return http::Response::success("Batch update complete: " + std::to_string(outcome.updated) + " updated, " +
                                   std::to_string(outcome.skipped) + " skipped.");
}

http::Response change_album(const PhotosModule& module, const http::Request& request) {
    json::Object body = http::body_record(request, photo_album_request());
    std::string_view album_name = body.at("album_name").as_string();
    edit_project(module.projects, body.at("project_dir").as_string(),
                 {"Error updating photo album:", "Failed to update album assignment on disk: "},
                 [&](const ProjectRef& project) {
                     change_photo_album(project, body.at("photo_path").as_string(), album_name,
                                        body.at("action").as_string());
                 });
    return http::Response::success("Photo updated under album '" + std::string(album_name) + "'.");
}

}  // namespace

void add_curation_routes(http::Router& router, std::shared_ptr<PhotosModule> module) {
    router.post("/action", [module](const http::Request& request) { return set_photo_status(*module, request); });
    router.post("/batch-action",
                [module](const http::Request& request) { return set_batch_status(*module, request); });
    router.post("/album", [module](const http::Request& request) { return change_album(*module, request); });
}

}  // namespace orvane::api
