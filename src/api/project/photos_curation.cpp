// Status, star and album changes: each endpoint reads its body, names the project and
// makes one change of the project document (services/project/photo_edits.cpp); the
// sidecar writer hears of every document write and writes the sidecars after the answer.
// Each answer names the revision it wrote and the one it was made over (see set_edit_tags).
// With pairing on, the change reaches both files of a RAW+JPEG pair.
#include "api/failure_answers.hpp"
#include "api/project/photo_requests.hpp"
#include "api/project/photos_module.hpp"
#include "api/project/projects_revision.hpp"
#include "api/project_lookup.hpp"
#include "http/validation.hpp"
#include "services/project/photo_folders.hpp"
#include "services/project/project_document.hpp"

namespace orvane::api {
namespace {

struct FailureReport {
    std::string_view line;
    std::string_view prefix;
};

// Runs `edit` on the folder's project; a photo the project does not hold answers 404, a
// photo whose folder is gone 409 (nothing is changed), a document that cannot be read 500
// with the report's line and prefix.
template <class Edit>
auto edit_project(const ProjectService& projects, std::string_view project_dir, const FailureReport& report,
                  Edit&& edit) {
    try {
        return answering_document_failures(report.line, report.prefix, [&] {
            return edit(project_with_document(projects, project_dir));
        });
    } catch (const UnregisteredPhoto& failure) {
        throw HttpError(404, failure.what());
    } catch (const PhotoFolderGone& failure) {
        throw HttpError(409, failure.what());
    }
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

// Stars outside 0 to 5 fail the request like the record's own checks; `loc` locates them.
void require_stars(std::int64_t stars, json::Array loc, std::string_view record) {
    try {
        models::require_between(stars, 0, MAX_RATING, std::move(loc), record);
    } catch (const ValidationFailure& failure) {
        throw RequestValidationFailure(failure);
    }
}

bool pairing_on(const PhotosModule& module) { return module.settings.get_settings().pair_raw_jpeg; }

http::Response set_photo_status(const PhotosModule& module, const http::Request& request) {
    auto body = http::body_record(request, PhotoActionRequest::record());
    DocumentEdit edit = edit_project(module.projects, body.project_dir,
                                     {"Error updating photo action:", "Failed to update photo state on disk: "}, [&](const ProjectRef& project) {
                                         return orvane::set_photo_status(project, body.photo_path, body.status,
                                                                         pairing_on(module));
                                     });
    return tagged(http::Response::success("Photo status updated to '" + body.status + "'."), edit);
}

http::Response set_batch_status(const PhotosModule& module, const http::Request& request) {
    auto body = http::body_record(request, BatchPhotoActionRequest::record());
    BatchOutcome outcome = edit_project(module.projects, body.project_dir,
                                        {"Error in batch photo action:", "Failed to batch update photo states: "}, [&](const ProjectRef& project) {
                                            return set_photo_statuses(project, body.actions, pairing_on(module));
                                        });
    return batch_answer(outcome);
}

http::Response rate_one(const PhotosModule& module, const http::Request& request) {
    const auto& record = PhotoRatingRequest::record();
    auto body = http::body_record(request, record);
    require_stars(body.rating, {"body", "rating"}, record.name);
    DocumentEdit edit = edit_project(module.projects, body.project_dir,
                                     {"Error updating photo rating:", "Failed to update photo rating on disk: "}, [&](const ProjectRef& project) {
                                         return rate_photo(project, body.photo_path, body.rating, pairing_on(module));
                                     });
    return tagged(http::Response::success("Photo rating set to " + std::to_string(body.rating) + "."), edit);
}

http::Response rate_batch(const PhotosModule& module, const http::Request& request) {
    const auto& record = BatchPhotoRatingRequest::record();
    auto body = http::body_record(request, record);
    for (std::size_t index = 0; index < body.ratings.size(); ++index)
        require_stars(body.ratings[index].rating, {"body", "ratings", index, "rating"}, record.name);
    BatchOutcome outcome = edit_project(module.projects, body.project_dir,
                                        {"Error in batch photo rating:", "Failed to batch update photo ratings: "}, [&](const ProjectRef& project) {
                                            return rate_photos(project, body.ratings, pairing_on(module));
                                        });
    return batch_answer(outcome);
}

http::Response change_album(const PhotosModule& module, const http::Request& request) {
    auto body = http::body_record(request, PhotoAlbumRequest::record());
    DocumentEdit edit = edit_project(module.projects, body.project_dir,
                                     {"Error updating photo album:", "Failed to update album assignment on disk: "}, [&](const ProjectRef& project) {
                                         return change_photo_album(project, body.photo_path, body.album_name,
                                                                   body.action, pairing_on(module));
                                     });
    return tagged(http::Response::success("Photo updated under album '" + body.album_name + "'."), edit);
}

http::Response change_albums(const PhotosModule& module, const http::Request& request) {
    auto body = http::body_record(request, BatchPhotoAlbumRequest::record());
    BatchOutcome outcome =
        edit_project(module.projects, body.project_dir,
                     {"Error in batch album change:", "Failed to batch update album assignments: "},
                     [&](const ProjectRef& project) {
                         return change_photo_albums(project, body.photos, body.album_name, body.action,
                                                    pairing_on(module));
                     });
    return batch_answer(outcome);
}

}  // namespace

void add_curation_routes(http::Router& router, std::shared_ptr<PhotosModule> module) {
    router.post("/action", [module](const http::Request& request) { return set_photo_status(*module, request); });
    router.post("/batch-action",
                [module](const http::Request& request) { return set_batch_status(*module, request); });
    router.post("/album", [module](const http::Request& request) { return change_album(*module, request); });
    router.post("/batch-album", [module](const http::Request& request) { return change_albums(*module, request); });
    router.post("/rating", [module](const http::Request& request) { return rate_one(*module, request); });
    router.post("/batch-rating", [module](const http::Request& request) { return rate_batch(*module, request); });
}

}  // namespace orvane::api
