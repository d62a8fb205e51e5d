#pragma once
// Request records of the photo curation endpoints.
#include "models/record_of.hpp"
#include "services/project/project_document.hpp"

namespace orvane::api {

struct PhotoActionRequest {
    std::string project_dir;
    std::string photo_path;
    std::string status;

    static const models::RecordOf<PhotoActionRequest>& record();
};

// Each action is checked as its own record once the flat fields are valid.
struct BatchPhotoActionRequest {
    std::string project_dir;
    std::vector<StatusChange> actions;

    static const models::RecordOf<BatchPhotoActionRequest>& record();
};

struct PhotoAlbumRequest {
    std::string project_dir;
    std::string photo_path;
    std::string album_name;
    std::string action = "add";

    static const models::RecordOf<PhotoAlbumRequest>& record();
};

// Each photo is checked as its own record once the flat fields are valid.
struct BatchPhotoAlbumRequest {
    std::string project_dir;
    std::vector<AlbumChange> photos;
    std::string album_name;
    std::string action = "add";

    static const models::RecordOf<BatchPhotoAlbumRequest>& record();
};

// The rating is checked against 0 to 5 stars by the endpoint.
struct PhotoRatingRequest {
    std::string project_dir;
    std::string photo_path;
    std::int64_t rating = 0;

    static const models::RecordOf<PhotoRatingRequest>& record();
};

// Each rating is checked as its own record once the flat fields are valid.
struct BatchPhotoRatingRequest {
    std::string project_dir;
    std::vector<RatingChange> ratings;

    static const models::RecordOf<BatchPhotoRatingRequest>& record();
};

}  // namespace orvane::api
