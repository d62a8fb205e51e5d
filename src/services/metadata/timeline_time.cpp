/*
 * Applies the project's clock offsets to recorded capture times. The document's list becomes a map
 * keyed by camera body, and both the sortable seconds and the printed stamp look their offset up
 * in it through the same helper. A body without an entry is moved by 0.
 */
#include "services/metadata/timeline_time.hpp"

#include "platform/clock.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace orvane {
namespace {

std::string text_member(const json::Object& object, std::string_view name) {
    const json::Value* value = object.if_contains(name);
    return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

double offset_of(const PhotoMetadata& metadata, const ClockOffsets& offsets) {
    // An unknown body gives "", a key clock_offsets_of never stores, so such photos are not moved.
    auto found = offsets.find(metadata.body());
    return found == offsets.end() ? 0.0 : found->second;
}

// The calendar fields of "YYYY-MM-DDTHH:MM:SS..." (as CaptureTime writes it).
std::optional<std::tm> recorded_calendar(const std::string& text) {
    std::tm fields{};
    // All six fields must be read; whatever follows the seconds, a fraction or a zone, is ignored.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                    &fields.tm_hour, &fields.tm_min, &fields.tm_sec) != 6)
        return std::nullopt;
    // std::tm counts years from 1900 and months from 0, so 2024-05 becomes 124 and 4.
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    return fields;
}

}  // namespace

ClockOffsets clock_offsets_of(const json::Object& document) {
    ClockOffsets offsets;
    const json::Value* list = document.if_contains("clock_offsets");
    if (!list || !list->is_array()) return offsets;
    for (const json::Value& entry : list->get_array()) {
        if (!entry.is_object()) continue;
        const json::Object& offset = entry.get_object();
        const json::Value* seconds = offset.if_contains("seconds");
        if (!seconds || !seconds->is_number() || !std::isfinite(seconds->to_number<double>())) continue;
        PhotoMetadata body;
        body.make = text_member(offset, "make");
        body.model = text_member(offset, "model");
        body.serial = text_member(offset, "serial");
        // The key comes from PhotoMetadata::body(), so it matches the photos' own. An entry naming
        // no body is dropped, and of two entries for one body the later wins.
        if (!body.body().empty()) offsets[body.body()] = seconds->to_number<double>();
    }
    return offsets;
}

double timeline_seconds(const PhotoFileFacts& facts, const ClockOffsets& offsets) {
    if (!facts.metadata.capture_seconds) return facts.file_time;
    return *facts.metadata.capture_seconds + offset_of(facts.metadata, offsets);
}

std::optional<std::string> timeline_stamp(const PhotoMetadata& metadata, const ClockOffsets& offsets) {
    if (!metadata.capture_time) return std::nullopt;
    std::optional<std::tm> recorded = recorded_calendar(*metadata.capture_time);
    if (!recorded) return std::nullopt;
    // The wall clock read as if it were UTC, moved, and written back the same way: the
    // digits change by the offset and by nothing else (no zone, no summer time).
    auto moved = static_cast<std::time_t>(double(platform::utc_time(*recorded)) +
                                          std::floor(offset_of(metadata, offsets)));
    std::tm shifted = platform::utc_fields(moved);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &shifted);
    return std::string(stamp);
}

}  // namespace orvane
