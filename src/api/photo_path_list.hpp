#pragma once
// A list of photos in a request body, [{"path": "<relative photo path>"}, ...].
#include "models/record_of.hpp"

#include <string>
#include <vector>

namespace orvane::api {

struct PhotoPathItem {
    std::string path;
};

const models::RecordOf<PhotoPathItem>& photo_path_item();

std::vector<std::string> paths_of(const std::vector<PhotoPathItem>& items);

}  // namespace orvane::api
