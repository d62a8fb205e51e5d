#pragma once
// The marks a sidecar carries between Orvane and other editors: stars, the pick or reject
// and the albums.
#include "json/json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What the project says of one photo.
struct SidecarMarks {
    int rating = 0;  // 0 to 5 stars
    std::string status = "pending";
    std::vector<std::string> albums;
};

// What a sidecar says; each part absent when the sidecar does not say it.
struct SidecarReading {
    std::optional<int> rating;  // 0 to 5 stars
    std::optional<std::string> status;
    std::optional<std::vector<std::string>> albums;
};

// The marks of a photo record; members of another kind read as absent.
SidecarMarks marks_of_photo(const json::Object& photo);

// Gives the photo record what the sidecar says and answers whether that changed anything.
// An album named there is added to the document's album map when it is new.
bool take_reading(json::Object& document, std::string_view photo_path, const SidecarReading& reading);

}  // namespace orvane
