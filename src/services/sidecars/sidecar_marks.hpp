#pragma once
// The marks a sidecar carries between Orvane and other editors: stars, the pick or reject
// and the albums; and how a sidecar's properties become changes of a photo record.
#include "json/json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What the project says of one photo.
struct SidecarMarks {
    int rating = 0;  // 0 to 5 stars, kept while the photo is rejected
    std::string status = "pending";
    std::vector<std::string> albums;

    bool operator==(const SidecarMarks&) const = default;
};

// The mark properties of a sidecar as they stand in its text; each absent when the
// sidecar does not hold it.
struct SidecarProperties {
    std::optional<int> rating;  // xmp:Rating: -1 for a reject, else 0 to 5
    std::optional<int> pick;    // digiKam:PickLabel: 0 none, 1 rejected, 3 picked
    std::optional<int> stars;   // Orvane's own copy of the stars, kept through a reject
    std::vector<std::string> albums;  // the keywords under Orvane's root

    bool operator==(const SidecarProperties&) const = default;
};

// The properties Orvane writes for the marks.
SidecarProperties properties_of(const SidecarMarks& marks);

// A change of a photo record taken from a sidecar; each part absent when the sidecar does
// not change it.
struct SidecarReading {
    std::optional<int> rating;  // 0 to 5 stars
    std::optional<std::string> status;
    std::optional<std::vector<std::string>> albums;  // the whole list
    std::vector<std::string> albums_added;
    std::vector<std::string> albums_removed;

    bool empty() const;
};

// What a sidecar says on its own, for a photo whose sidecar Orvane has not seen before:
// every property it holds is taken.
SidecarReading whole_reading(const SidecarProperties& now);

// What another editor changed since Orvane last wrote or read the sidecar (`seen`): only
// properties that differ from then are taken, so values the editor left alone never
// override newer ones of the project. A rating of 0 or more where Orvane had written -1 is
// an un-reject; an album keyword that was there and is gone is a removal from that album.
SidecarReading editor_changes(const SidecarProperties& now, const SidecarProperties& seen);

// The marks of a photo record; members of another kind read as absent.
SidecarMarks marks_of_photo(const json::Object& photo);

// Gives the photo record what the reading says and answers whether that changed anything.
// An album named there is added to the document's album map when it is new.
bool take_reading(json::Object& document, std::string_view photo_path, const SidecarReading& reading);

// "5 stars", "the reject", "album Beach": the parts of the reading, for telling the person.
std::string described(const SidecarReading& reading);

}  // namespace orvane
