#pragma once
// Changes of a project's album map (create, rename, recolour, delete) and of its burst
// grouping's clock: each is one edit of the document under the document lock, as a photo
// change is, so a window that files albums never has to save the whole document while
// another window marks photos.
#include "services/project/document_store.hpp"
#include "services/project/project_ref.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The request names an album the document does not hold.
struct UnknownAlbum : Failure {
    using Failure::Failure;
};

// The album name is empty, or taken by another album.
struct RefusedAlbumName : Failure {
    RefusedAlbumName(std::string message, bool taken) : Failure(std::move(message)), taken(taken) {}
    bool taken;
};

// A photo of an album being put back, and the album's place in the photo's album list.
struct AlbumMember {
    std::string path;
    std::int64_t at = 0;
};

// Adds the album with `color` at `position` of the map (the end when none). `members`
// are photos that get the album back in their lists at their places (a deleted album put
// back); their statuses stay as they are, and members the document does not hold are
// passed over. An album of the same name in any letter case, or an empty name, raises
// RefusedAlbumName.
DocumentEdit create_album(const ProjectRef& project, std::string_view name, std::string_view color,
                          std::optional<std::int64_t> position = std::nullopt,
                          const std::vector<AlbumMember>& members = {});

// Renames the album in the map, at its place, and in every photo's album list. Raises
// UnknownAlbum, or RefusedAlbumName when another album has the new name in any letter
// case or the name is empty.
DocumentEdit rename_album(const ProjectRef& project, std::string_view from, std::string_view to);

// Gives the album another colour; raises UnknownAlbum.
DocumentEdit recolor_album(const ProjectRef& project, std::string_view name, std::string_view color);

// Takes the album out of the map and out of every photo's album list; raises UnknownAlbum.
DocumentEdit delete_album(const ProjectRef& project, std::string_view name);

// The clock the project's burst grouping reads ("file" or "camera", checked by the caller),
// kept in the document's settings.
DocumentEdit set_burst_time_source(const ProjectRef& project, std::string_view source);

// One camera body, as its photos' metadata names it.
struct CameraBody {
    std::string make;
    std::string model;
    std::string serial;
};

// Sets the seconds added to the body's clock (services/metadata/timeline_time.hpp) in the
// document's "clock_offsets", or takes the body out of it when `seconds` is none. A body
// with no make, model nor serial, or seconds that are not finite, raise RefusedClockOffset.
DocumentEdit set_clock_offset(const ProjectRef& project, const CameraBody& body, std::optional<double> seconds);

struct RefusedClockOffset : Failure {
    using Failure::Failure;
};

}  // namespace orvane
