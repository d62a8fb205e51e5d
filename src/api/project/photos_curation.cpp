// Status, star and album changes: each endpoint reads its body, names the project and
// makes one change of the project document (services/project/photo_edits.cpp), then hands
// the changed photos to the sidecar writer, which writes their sidecars after the answer.
// Each answer names the revision it wrote and the one it was made over (see set_edit_tags).
// With pairing on, the change reaches both files of a RAW+JPEG pair.
#include "api/failure_log.hpp"
#include "api/project/photo_requests.hpp"
#include "api/project/photos_module.hpp"
#include "api/project/projects_revision.hpp"
#include "api/project_lookup.hpp"
#include "api/record_checks.hpp"
#include "http/validation.hpp"
#include "services/project/project_document.hpp"
#include "services/sidecars/sidecar_writer.hpp"

namespace orvane::api {
namespace {

struct FailureReport {
    std::string_view line;
    std::string_view prefix;
};

// Runs `edit` on the folder's project; I/O and syntax failures are answered 500 with the
// report's line and prefix.
template <class Edit>
auto edit_project(const ProjectService& projects, std::string_view project_dir, const FailureReport& report,
                  const std::vector<std::string>& photos, Edit&& edit) {
    try {
        ProjectRef project = project_with_document(projects, project_dir);
        auto edited = edit(project);
        SidecarWriter::shared().photos_changed(project.file, photos);
        return edited;
    } catch (const UnregisteredPhoto& failure) {
        throw HttpError(404, failure.what());
    } catch (const IoError& failure) {
        raise_server_failure(report.line, report.prefix, failure);
    } catch (const json::SyntaxError& failure) {
        raise_server_failure(report.line, report.prefix, failure);
    }
}

std::vector<std::string> listed_paths(const json::Array& items) {
    std::vector<std::string> paths;
    for (const json::Value& item : items) paths.emplace_back(item.at("path").as_string());
    return paths;
}

http::Response tagged(http::Response answer, const DocumentEdit& edit) {
    set_edit_tags(answer, edit);
    return answer;
}

http::Response batch_answer(const BatchOutcome& outcome) {
    return tagged(http::Response::success("Batch update complete: " + std::to_string(outcome.updated) + " updated, " +
                                          std::to_string(outcome.skipped) + " skipped."),
                  outcome.edit);
}

bool pairing_on(const PhotosModule& module) { return module.settings.get_settings().pair_raw_jpeg; }

http::Response set_photo_status(const PhotosModule& module, const http::Request& request) {
    json::Object body = http::body_record(request, photo_action_request());
    const json::String& status = body.at("status").as_string();
    DocumentEdit edit = edit_project(module.projects, body.at("project_dir").as_string(),
                                     {"Error updating photo action:", "Failed to update photo state on disk: "},
                                     {std::string(body.at("photo_path").as_string())}, [&](const ProjectRef& project) {
                                         return orvane::set_photo_status(project, body.at("photo_path").as_string(),
                                                                         status, pairing_on(module));
                                     });
    return tagged(http::Response::success("Photo status updated to '" + std::string(status) + "'."), edit);
}

http::Response set_batch_status(const PhotosModule& module, const http::Request& request) {
    const models::Record& record = batch_photo_action_request();
    json::Object body = http::body_record(request, record);
    json::Array actions = validated_list(body, "actions", batch_photo_action(), record.name);
    BatchOutcome outcome = edit_project(module.projects, body.at("project_dir").as_string(),
                                        {"Error in batch photo action:", "Failed to batch update photo states: "},
                                        listed_paths(actions), [&](const ProjectRef& project) {
                                            return set_photo_statuses(project, actions, pairing_on(module));
                                        });
    return batch_answer(outcome);
}

http::Response rate_one(const PhotosModule& module, const http::Request& request) {
    const models::Record& record = photo_rating_request();
    json::Object body = http::body_record(request, record);
    require_between(body, "rating", 0, MAX_RATING, {"body"}, record.name);
    std::int64_t stars = body.at("rating").to_number<std::int64_t>();
    DocumentEdit edit = edit_project(
        module.projects, body.at("project_dir").as_string(),
        {"Error updating photo rating:", "Failed to update photo rating on disk: "},
        {std::string(body.at("photo_path").as_string())},
        [&](const ProjectRef& project) { return rate_photo(project, body.at("photo_path").as_string(), stars, pairing_on(module));
        });
    return tagged(http::Response::success("Photo rating set to " + std::to_string(stars) + "."), edit);
}

http::Response rate_batch(const PhotosModule& module, const http::Request& request) {
    const models::Record& record = batch_photo_rating_request();
    json::Object body = http::body_record(request, record);
    json::Array ratings = validated_list(body, "ratings", batch_photo_rating(), record.name);
    for (std::size_t index = 0; index < ratings.size(); ++index)
        require_between(ratings[index].get_object(), "rating", 0, MAX_RATING, {"body", "ratings", index}, record.name);
    BatchOutcome outcome = edit_project(module.projects, body.at("project_dir").as_string(),
                                        {"Error in batch photo rating:", "Failed to batch update photo ratings: "},
                                        listed_paths(ratings),
                                        [&](const ProjectRef& project) {
                                            return rate_photos(project, ratings, pairing_on(module));
                                        });
    return batch_answer(outcome);
}

http::Response change_album(const PhotosModule& module, const http::Request& request) {
    json::Object body = http::body_record(request, photo_album_request());
    std::string_view album_name = body.at("album_name").as_string();
    DocumentEdit edit = edit_project(module.projects, body.at("project_dir").as_string(),
                                     {"Error updating photo album:", "Failed to update album assignment on disk: "},
                                     {std::string(body.at("photo_path").as_string())}, [&](const ProjectRef& project) {
                                         return change_photo_album(project, body.at("photo_path").as_string(),
                                                                   album_name, body.at("action").as_string(),
                                                                   pairing_on(module));
                                     });
    return tagged(http::Response::success("Photo updated under album '" + std::string(album_name) + "'."), edit);
}

}  // namespace

void add_curation_routes(http::Router& router, std::shared_ptr<PhotosModule> module) {
    router.post("/action", [module](const http::Request& request) { return set_photo_status(*module, request); });
    router.post("/batch-action",
                [module](const http::Request& request) { return set_batch_status(*module, request); });
    router.post("/album", [module](const http::Request& request) { return change_album(*module, request); });
    router.post("/rating", [module](const http::Request& request) { return rate_one(*module, request); });
    router.post("/batch-rating", [module](const http::Request& request) { return rate_batch(*module, request); });
}

}  // namespace orvane::api
