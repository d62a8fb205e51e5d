// Creating, loading, saving and closing a project.
#include "api/failure_log.hpp"
#include "api/project/project_details.hpp"
#include "api/project/project_requests.hpp"
#include "api/project/projects_endpoints.hpp"
#include "api/project/projects_revision.hpp"
#include "http/validation.hpp"
#include "models/project_models.hpp"
#include "services/forward_slashes.hpp"
#include "services/project/folder_scan.hpp"
#include "services/project/document_store.hpp"
#include "services/project/photo_keys.hpp"
#include "services/project/project_document.hpp"
#include "services/rejects/photo_moves.hpp"
#include "services/sidecars/sidecar_writer.hpp"
#include "services/timestamp.hpp"

namespace orvane::api {
namespace {
namespace fs = std::filesystem;

// A created or loaded project goes to the front of the recent list and becomes the active
// one; both calls log their own write failures. The answer is built first, so that a
// document that cannot be answered leaves the list and the settings as they were.
// When the load's repair put selected photos into an album, the answer says so in one
// member of its own, present only then, so that the page can tell the photographer why
// the album holds them. Photo files of formats a new project did not take are named the
// same way, in `left_out_files`, so that none is passed over without a word.
http::Response open_project(ProjectsModule& module, json::Object& document, json::Value created_at,
                            const RepairedSelection& repaired, const std::vector<LeftOutFormat>& left_out) {
    std::string name(text_entry(document, "project_name"));
    std::string folder(text_entry(document, "source_directory"));
    json::Value details(project_details(document, std::move(created_at)));
    if (repaired.count > 0)
        details.get_object()["repaired_selection"] =
            json::Object{{"album", repaired.album}, {"count", static_cast<std::int64_t>(repaired.count)}};
    if (!left_out.empty()) {
        json::Array formats;
        for (const LeftOutFormat& format : left_out)
            formats.emplace_back(json::Object{{"format", format.format},
                                              {"count", static_cast<std::int64_t>(format.count)},
                                              {"taken_by_every_format", format.taken_by_every_format}});
        details.get_object()["left_out_files"] = std::move(formats);
    }
    std::string file = forward_slashes(module.projects._get_project_file(folder).string());
    module.recent.register_recent_project(name, folder, file);
    module.settings.set_active_project_path(folder);
    return http::Response::json(details);
}

// The stored creation time, or the current one when the document has none (for the
// answer only; the file keeps what it holds).
json::Value answered_created_at(const json::Object& document) {
    const json::Value* created_at = document.if_contains("created_at");
    bool missing = !created_at || created_at->is_null() ||
                   (created_at->is_string() && created_at->get_string().empty());
    return missing ? json::Value(utc_timestamp()) : *created_at;
}

// A new project starts from the marks that sidecars already beside the photos hold (set
// in another editor, or by Orvane for an earlier project of the folder).
void take_existing_sidecars(const ProjectsModule& module, OpenedProject& opened) {
    std::string folder(text_entry(opened.document.get_object(), "source_directory"));
    fs::path file = module.projects._get_project_file(folder);
    json::Object read = SidecarWriter::shared().read_all(file);
    if (read.at("changed") != json::Value(0)) {
        look_at_document(file, [&](const json::Object& document) { opened.document = document; });
        opened.revision = document_revision(file).value_or(opened.revision);
    }
    SidecarWriter::shared().project_opened(file);
}

// An opened project's sidecars are compared with what Orvane last wrote (sidecar_writer.hpp).
OpenedProject opened_for_sidecars(const ProjectsModule& module, OpenedProject opened) {
    std::string folder(text_entry(opened.document.get_object(), "source_directory"));
    SidecarWriter::shared().project_opened(module.projects._get_project_file(folder));
    return opened;
}

struct OpeningFailures {
    int not_found_status;
    std::string_view line;
    std::string_view prefix;
};

// Creation and loading: the document from `open`, answered and opened; a not-found failure
// is the client's, other I/O, invalid-value and type failures are answered 500.
template <class Open>
http::Response answer_opening(ProjectsModule& module, const OpeningFailures& failures, Open&& open) {
    try {
        OpenedProject opened = open();
        json::Object& document = opened.document.get_object();
        http::Response answer = open_project(module, document, answered_created_at(document), opened.repaired, opened.left_out);
        set_revision_tag(answer, opened.revision);
        return answer;
    } catch (const NotFoundError& failure) {
        throw HttpError(failures.not_found_status, failure.what());
    } catch (const UnsuitableFolderError& failure) {
        throw HttpError(400, failure.what());
    } catch (const IoError& failure) {
        raise_server_failure(failures.line, failures.prefix, failure);
    } catch (const InvalidValueError& failure) {
        raise_server_failure(failures.line, failures.prefix, failure);
    } catch (const TypeFailure& failure) {
        // A document entry of the wrong kind (a project name that is a number) is the
        // route's failure like any other that the document does not fit.
        raise_server_failure(failures.line, failures.prefix, failure);
    }
}

// Photo moves that a killed process left half done are settled before the document is read.
void settle_moves_of(const ProjectService& projects, std::string_view folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::path(folder), error)) return;
    settle_interrupted_moves(projects.resolve(folder).file);
}

}  // namespace

http::Response create_project(ProjectsModule& module, const http::Request& request) {
    auto body = http::body_record(request, models::ProjectCreateRequest::record());
    return answer_opening(module, {400, "Error in /projects create route:", "Failed to create workspace project: "}, [&] {
        CameraFormats formats = camera_formats_named(module.settings.get_settings().camera_formats);
        OpenedProject opened = module.projects.create_project(body.project_name, body.source_directory, formats);
        take_existing_sidecars(module, opened);
        return opened;
    });
}

http::Response load_project(ProjectsModule& module, const http::Request& request) {
    auto query = http::query_record(request, ProjectQuery::record());
    return answer_opening(module, {404, "Error in /projects/load route:", "Failed to load workspace project: "},
                          [&] {
                              settle_moves_of(module.projects, query.source_directory);
                              return opened_for_sidecars(module, module.projects.load_project(query.source_directory));
                          });
}

http::Response save_project(ProjectsModule& module, const http::Request& request) {
    auto body = http::body_record(request, models::ProjectSaveRequest::record());
    std::optional<RevisionCondition> condition = revision_condition(request);
    ProjectRef project = module.projects.resolve(body.source_directory);
    try {
        OpenedProject saved = ProjectService::save_project(project, std::move(body), condition);
        json::Value answer(json::Object{});
        answer.get_object()["status"] = "success";
        answer.get_object()["message"] = "Project saved successfully.";
        answer.get_object()["data"] = std::move(saved.document);
        http::Response response = http::Response::json(answer);
        set_revision_tag(response, saved.revision);
        return response;
    } catch (const RevisionConflict& failure) {
        throw HttpError(409, failure.what());
    } catch (const UnsafePhotoKey& failure) {
        throw HttpError(400, failure.what());
    } catch (const TypeFailure& failure) {  // a member of the wrong kind, e.g. clock_offsets
        throw HttpError(400, failure.what());
    } catch (const IoError& failure) {
        raise_server_failure("Error in /projects/save route:", "Failed to save project: ", failure);
    }
}

http::Response close_project(ProjectsModule& module) {
    try {
        module.settings.set_active_project_path(std::nullopt);
    } catch (const IoError& failure) {
        raise_server_failure("Error in /projects/close route:", "Failed to clear active project: ", failure);
    }
    return http::Response::json(json::Object{{"status", "success"}});
}

}  // namespace orvane::api
