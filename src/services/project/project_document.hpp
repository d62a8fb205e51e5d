#pragma once
// The project document's fixed parts (album palette, default album, new photo record)
// and the two repairs applied to every document read.
#include "json/json.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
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

// Gives every photo whose status is exactly "selected" and that names no album the
// fallback album: "Default Album" when the map has it, else the map's first album.
void cleanup_inconsistent_photos(json::Object& document);

}  // namespace orvane

namespace orvane {

// The document's object: a parsed value that is not an object raises TypeFailure.
json::Object& document_object(json::Value& parsed);

// A text entry every document has (`project_name`, `source_directory`): a missing one
// raises RuntimeFailure, one of another type TypeFailure.
const json::String& text_entry(const json::Object& document, std::string_view key);

}  // namespace orvane
