#include "api/project/photo_requests.hpp"

namespace orvane::api {
namespace {

using models::Field;
using models::Kind;

const Field PROJECT_DIR{"project_dir", Kind::Text, false, std::nullopt,
                        "Absolute path to the project source directory."};
const Field PHOTO_PATH{"photo_path", Kind::Text, false, std::nullopt,
                       "Relative path of the photo inside the project."};
const Field STATUS{"status", Kind::Text, false, std::nullopt, "New status (selected, ignored, pending)."};
const Field RATING{"rating", Kind::Integer, false, std::nullopt, "Stars, 0 (none) to 5."};
const Field PATH{"path", Kind::Text, false, std::nullopt, "Relative path of the photo inside the project."};

}  // namespace

const models::Record& photo_action_request() {
    static const models::Record request{"PhotoActionRequest", {PROJECT_DIR, PHOTO_PATH, STATUS}};
    return request;
}

const models::Record& batch_photo_action_request() {
    static const models::Record request{
        "BatchPhotoActionRequest",
        {PROJECT_DIR, {"actions", Kind::Any, false, std::nullopt, "List of photo path + status pairs."}},
    };
    return request;
}

const models::Record& batch_photo_action() {
    static const models::Record item{
        "BatchPhotoAction",
        {PATH, STATUS},
    };
    return item;
}

const models::Record& photo_album_request() {
    static const models::Record request{
        "PhotoAlbumRequest",
        {
            PROJECT_DIR,
            PHOTO_PATH,
            {"album_name", Kind::Text, false, std::nullopt, "Name of the target album."},
            {"action", Kind::Text, false, json::Value("add"), "Action to perform (add or remove)."},
        },
    };
    return request;
}

const models::Record& photo_rating_request() {
    static const models::Record request{"PhotoRatingRequest", {PROJECT_DIR, PHOTO_PATH, RATING}};
    return request;
}

const models::Record& batch_photo_rating_request() {
    static const models::Record request{
        "BatchPhotoRatingRequest",
        {PROJECT_DIR, {"ratings", Kind::Any, false, std::nullopt, "List of photo path + rating pairs."}},
    };
    return request;
}

const models::Record& batch_photo_rating() {
    static const models::Record item{"BatchPhotoRating", {PATH, RATING}};
    return item;
}

}  // namespace orvane::api
