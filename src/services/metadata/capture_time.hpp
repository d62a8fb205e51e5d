#pragma once
// A camera's capture time as the EXIF tags hold it: "YYYY:MM:DD HH:MM:SS", a separate
// fraction of a second ("45" for .45 s) and a separate offset from UTC ("+02:00").
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

struct CaptureTime {
    std::string text;  // ISO 8601: 2024-05-01T14:03:22.45+02:00 (fraction and offset when known)
    double seconds = 0.0;  // since the epoch; a time without offset counts as this machine's local time
};

// Nothing for a blank, zeroed or malformed date; a malformed fraction or offset is left out.
std::optional<CaptureTime> parse_capture_time(std::string_view date_time, std::string_view sub_seconds,
                                              std::string_view offset);

}  // namespace orvane
