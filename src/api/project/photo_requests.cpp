#include "api/project/photo_requests.hpp"

namespace orvane::api {
namespace {

using models::Presence;

constexpr const char* PROJECT_DIR = "Absolute path to the project source directory.";
constexpr const char* PHOTO_PATH = "Relative path of the photo inside the project.";
constexpr const char* STATUS = "New status (selected, ignored, pending).";
constexpr const char* RATING = "Stars, 0 (none) to 5.";

const models::RecordOf<StatusChange>& batch_photo_action() {
    static const models::RecordOf<StatusChange> item{
        "BatchPhotoAction",
        {
            {"path", &StatusChange::path, Presence::Required, PHOTO_PATH},
            {"status", &StatusChange::status, Presence::Required, STATUS},
        },
    };
    return item;
}

const models::RecordOf<RatingChange>& batch_photo_rating() {
    static const models::RecordOf<RatingChange> item{
        "BatchPhotoRating",
        {
            {"path", &RatingChange::path, Presence::Required, PHOTO_PATH},
            {"rating", &RatingChange::rating, Presence::Required, RATING},
        },
    };
    return item;
}

const models::RecordOf<AlbumChange>& batch_photo_album() {
    static const models::RecordOf<AlbumChange> item{
        "BatchPhotoAlbum",
        {
            {"path", &AlbumChange::path, Presence::Required, PHOTO_PATH},
        },
    };
    return item;
}

}  // namespace

const models::RecordOf<PhotoActionRequest>& PhotoActionRequest::record() {
    using R = PhotoActionRequest;
    static const models::RecordOf<R> request{
        "PhotoActionRequest",
        {
            {"project_dir", &R::project_dir, Presence::Required, PROJECT_DIR},
            {"photo_path", &R::photo_path, Presence::Required, PHOTO_PATH},
            {"status", &R::status, Presence::Required, STATUS},
        },
    };
    return request;
}

const models::RecordOf<BatchPhotoActionRequest>& BatchPhotoActionRequest::record() {
    using R = BatchPhotoActionRequest;
    static const models::RecordOf<R> request{
        "BatchPhotoActionRequest",
        {
            {"project_dir", &R::project_dir, Presence::Required, PROJECT_DIR},
            {"actions", &R::actions, batch_photo_action(), "List of photo path + status pairs."},
        },
    };
    return request;
}

const models::RecordOf<PhotoAlbumRequest>& PhotoAlbumRequest::record() {
    using R = PhotoAlbumRequest;
    static const models::RecordOf<R> request{
        "PhotoAlbumRequest",
        {
            {"project_dir", &R::project_dir, Presence::Required, PROJECT_DIR},
            {"photo_path", &R::photo_path, Presence::Required, PHOTO_PATH},
            {"album_name", &R::album_name, Presence::Required, "Name of the target album."},
            {"action", &R::action, Presence::Defaulted, "Action to perform (add or remove)."},
        },
    };
    return request;
}

const models::RecordOf<BatchPhotoAlbumRequest>& BatchPhotoAlbumRequest::record() {
    using R = BatchPhotoAlbumRequest;
    static const models::RecordOf<R> request{
        "BatchPhotoAlbumRequest",
        {
            {"project_dir", &R::project_dir, Presence::Required, PROJECT_DIR},
            {"photos", &R::photos, batch_photo_album(), "The photos to file or take out."},
            {"album_name", &R::album_name, Presence::Required, "Name of the target album."},
            {"action", &R::action, Presence::Defaulted, "Action to perform (add or remove)."},
        },
    };
    return request;
}

const models::RecordOf<PhotoRatingRequest>& PhotoRatingRequest::record() {
    using R = PhotoRatingRequest;
    static const models::RecordOf<R> request{
        "PhotoRatingRequest",
        {
            {"project_dir", &R::project_dir, Presence::Required, PROJECT_DIR},
            {"photo_path", &R::photo_path, Presence::Required, PHOTO_PATH},
            {"rating", &R::rating, Presence::Required, RATING},
        },
    };
    return request;
}

const models::RecordOf<BatchPhotoRatingRequest>& BatchPhotoRatingRequest::record() {
    using R = BatchPhotoRatingRequest;
    static const models::RecordOf<R> request{
        "BatchPhotoRatingRequest",
        {
            {"project_dir", &R::project_dir, Presence::Required, PROJECT_DIR},
            {"ratings", &R::ratings, batch_photo_rating(), "List of photo path + rating pairs."},
        },
    };
    return request;
}

}  // namespace orvane::api
