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

}  // namespace orvane::api
