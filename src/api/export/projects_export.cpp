// The export's routes: starting it, asking it to stop, and its progress.
#include "api/failure_log.hpp"
#include "api/project/projects_module.hpp"
#include "http/validation.hpp"

namespace orvane::api {
namespace {

using models::Kind;

const models::Record& export_request() {
    static const models::Record request{
        "ExportRequest",
        {
            {"project_dir", Kind::Text, false, std::nullopt},
            {"export_dir", Kind::Text, false, std::nullopt},
            // Absent or null: ignored photos that are still in an album are exported.
            {"include_ignored", Kind::Flag, true, json::Value(true)},
        },
    };
    return request;
}

// The body of the cancellation and the query of the status.
const models::Record& project_dir_record() {
    static const models::Record record{"CancelExportRequest",
                                       {{"project_dir", Kind::Text, false, std::nullopt}}};
    return record;
}

http::Response start_export(const ProjectsModule& module, const http::Request& request) {
    json::Object body = http::body_record(request, export_request());
    const json::Value& include_ignored = body.at("include_ignored");
    ExportOptions options{.include_ignored = !include_ignored.is_bool() || include_ignored.get_bool()};
    try {
        module.projects.start_export(body.at("project_dir").get_string(), body.at("export_dir").get_string(),
                                     options);
    } catch (const InvalidValueError& failure) {
        throw HttpError(400, failure.what());
    } catch (const NotFoundError& failure) {
        throw HttpError(404, failure.what());
    } catch (const IoError& failure) {
        raise_server_failure(
            "Error in /projects/export route:", "Photos export invocation failed: ", failure);
    }
    return http::Response::success("Photos export initiated.");
}

http::Response cancel_export(const http::Request& request) {
    json::Object body = http::body_record(request, project_dir_record());
    ProjectService::cancel_export(body.at("project_dir").get_string());
    return http::Response::success("Export cancellation requested.");
}

http::Response get_export_status(const http::Request& request) {
    json::Object query = http::query_record(request, project_dir_record());
    return http::Response::json(ProjectService::get_export_status(query.at("project_dir").get_string()));
}

}  // namespace

void add_export_routes(http::Router& router, std::shared_ptr<ProjectsModule> module) {
    router.post("/export", [module](const http::Request& request) { return start_export(*module, request); });
    router.post("/export/cancel", cancel_export);
    router.get("/export/status", get_export_status);
}

}  // namespace orvane::api
