#pragma once
// Two bodies at one shoot rarely agree on the time. The project keeps a clock offset per
// camera body (make, model and serial), the seconds to add to what that body's clock
// recorded; a photo's timeline time is its recorded time moved by its body's offset. The
// grid's capture-time order, the camera-time bursts and the export's capture-time names
// all read it from here.
#include "json/json.hpp"
#include "services/metadata/metadata_cache.hpp"

#include <optional>
#include <string>
#include <unordered_map>

namespace orvane {

// Body (PhotoMetadata::body()) -> seconds added to its clock.
using ClockOffsets = std::unordered_map<std::string, double>;

// The document's "clock_offsets": [{"make", "model", "serial", "seconds"}, ...]. Entries
// that are not of that form are passed over.
ClockOffsets clock_offsets_of(const json::Object& document);

// The photo's capture time moved by its body's offset; a photo with no recorded capture
// time keeps its file time (the computer's clock, not the body's).
double timeline_seconds(const PhotoFileFacts& facts, const ClockOffsets& offsets);

// "YYYYMMDD_HHMMSS" of the clock the camera recorded, moved by its body's offset (the
// camera's own zone kept, never the viewer's); none without a recorded capture time.
std::optional<std::string> timeline_stamp(const PhotoMetadata& metadata, const ClockOffsets& offsets);

}  // namespace orvane
