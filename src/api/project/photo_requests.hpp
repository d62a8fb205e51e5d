#pragma once
// Request records of the photo curation endpoints.
#include "models/record.hpp"

namespace orvane::api {

const models::Record& photo_action_request();        // project_dir, photo_path, status
const models::Record& batch_photo_action_request();  // project_dir, actions (checked item by item)
const models::Record& batch_photo_action();          // path, status
const models::Record& photo_album_request();         // project_dir, photo_path, album_name, action = "add"
const models::Record& photo_rating_request();        // project_dir, photo_path, rating (0-5)
const models::Record& batch_photo_rating_request();  // project_dir, ratings (checked item by item)
const models::Record& batch_photo_rating();          // path, rating

}  // namespace orvane::api
