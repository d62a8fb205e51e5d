#pragma once
// The rules of the project document, in one place: its fixed parts (album palette, default
// album, new photo record), the two repairs applied to every document read, the photo and
// album changes of the curation requests, the form a whole-project save writes, and how
// the long jobs merge their results into it.
#include "json/json.hpp"
#include "models/project_models.hpp"
#include "services/project/document_store.hpp"
#include "services/project/project_ref.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::array<std::string_view, 10> ALBUM_COLOR_PALETTE = {
    "#1DB99A", "#F59E0B", "#6366F1", "#EC4899", "#10B981",
    "#F97316", "#8B5CF6", "#06B6D4", "#EF4444", "#84CC16",
};
inline constexpr std::string_view DEFAULT_ALBUM_NAME = "Default Album";

// The palette colour for an album at `position`, wrapping after ten.
std::string_view album_color(std::size_t position);

// {"Default Album": {"color": "#1DB99A"}}
json::Object default_album_map();

// status "pending", no albums, metrics blur_score 0.0, eyes_open true, is_best_shot false.
json::Object new_photo_record();

// Stars, 0 to 5, as an optional member: a photo without stars has no `rating`, so the
// record of a photo never rated stays what it was before ratings existed.
inline constexpr std::int64_t MAX_RATING = 5;
void set_photo_rating(json::Object& photo, std::int64_t stars);
// The photo's stars; a member that is not a whole number from 0 to 5 reads as none.
std::int64_t photo_rating(const json::Object& photo);

// Brings `albums` into its current form, an object of album records: a legacy list of
// names becomes a map (colours from the legacy `album_colors`, else the palette), records
// without a colour get their palette colour, anything else becomes the default map;
// `album_colors` is removed.
void normalise_albums(json::Object& document);

// The selected photos that a load put into an album because they named none.
struct RepairedSelection {
    std::string album;
    std::size_t count = 0;
};

// Gives every photo whose status is exactly "selected" and that names no album the
// fallback album: "Default Album" when the map has it, else the map's first album.
RepairedSelection cleanup_inconsistent_photos(json::Object& document);

}  // namespace orvane

namespace orvane {

// The document's object: a parsed value that is not an object raises TypeFailure.
json::Object& document_object(json::Value& parsed);

// A text entry every document has (`project_name`, `source_directory`): a missing one
// raises RuntimeFailure, one of another type TypeFailure.
const json::String& text_entry(const json::Object& document, std::string_view key);

}  // namespace orvane

namespace orvane {

// Photo changes, of marks and albums: photo_marks.hpp.

// The document a whole-project save writes (saved_document.cpp), in its own order
// whatever order the web UI sent; a manual save stamps `settings.last_saved_at`.
json::Value saved_document(models::ProjectSaveRequest save);

// How the long jobs hand their results to the document (job_results.cpp). A job works
// for minutes on the copy it read at its start; meanwhile the user goes on marking photos,
// filing them into albums and saving. So at its end a job takes the project document
// lock, reads the document as it is now, applies only its own results to the photos that
// are still there, and writes it back: nothing the user did while it ran is lost.

// Applies `apply` to every photo entry of the current document (entries that are not
// objects are passed over) and writes the document. `apply` receives the relative path.
void apply_to_photos(const std::filesystem::path& project_file,
                     const std::function<void(const std::string& rel_path, json::Object& entry)>& apply);

// The entry's `metrics` record, made an empty one first when it is missing or not an object.
json::Object& metrics_of(json::Object& entry);

// The document's `photos` map, or an empty map when it has none or holds something else.
const json::Object& photos_of(const json::Value& document);

}  // namespace orvane
