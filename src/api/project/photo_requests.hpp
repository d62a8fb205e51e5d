#pragma once
// Request records of the photo curation endpoints.
#include "models/record_of.hpp"
#include "json/json.hpp"
#include "services/project/photo_marks.hpp"

namespace orvane::api {

struct PhotoActionRequest {
    std::string project_dir;
    std::string photo_path;
    std::string status;

    static const models::RecordOf<PhotoActionRequest>& record();
};

struct StatusItem {
    std::string path;
    std::string status;
};

// Each action is checked as its own record once the flat fields are valid.
struct BatchPhotoActionRequest {
    std::string project_dir;
    std::vector<StatusItem> actions;

    static const models::RecordOf<BatchPhotoActionRequest>& record();
};

struct PhotoAlbumRequest {
    std::string project_dir;
    std::string photo_path;
    std::string album_name;
    std::string action = "add";

    static const models::RecordOf<PhotoAlbumRequest>& record();
};

struct AlbumItem {
    std::string path;
};

// Each photo is checked as its own record once the flat fields are valid.
struct BatchPhotoAlbumRequest {
    std::string project_dir;
    std::vector<AlbumItem> photos;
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

struct RatingItem {
    std::string path;
    std::int64_t rating = 0;
};

// Each rating is checked as its own record once the flat fields are valid.
struct BatchPhotoRatingRequest {
    std::string project_dir;
    std::vector<RatingItem> ratings;

    static const models::RecordOf<BatchPhotoRatingRequest>& record();
};

// One change of a photo's mark: `mark` names its kind (photo_marks.hpp), `value` is the
// status or the album's name (a text) or the stars (a whole number, 0 to 5); `action`
// counts for albums only.
struct PhotoChangeItem {
    std::string path;
    std::string mark;
    json::Value value;
    std::string action = "add";
};

// Any number of changes of any kinds of mark, made in one write.
struct PhotoChangesRequest {
    std::string project_dir;
    std::vector<PhotoChangeItem> changes;

    static const models::RecordOf<PhotoChangesRequest>& record();
};

// The changes of each request, checked: a value of the wrong type, or stars outside 0 to
// 5, fail the request like the record's own checks.
MarkChange mark_change(const PhotoActionRequest& request);
MarkChange mark_change(const PhotoRatingRequest& request);
MarkChange mark_change(const PhotoAlbumRequest& request);
std::vector<MarkChange> mark_changes(const BatchPhotoActionRequest& request);
std::vector<MarkChange> mark_changes(const BatchPhotoAlbumRequest& request);
std::vector<MarkChange> mark_changes(const BatchPhotoRatingRequest& request);
std::vector<MarkChange> mark_changes(const PhotoChangesRequest& request);

}  // namespace orvane::api
