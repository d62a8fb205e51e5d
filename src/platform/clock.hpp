#pragma once
// Calendar conversions the C library offers under other names on some systems.
#include <ctime>

namespace orvane::platform {

// The calendar fields of `time` in UTC, and in local time.
std::tm utc_fields(std::time_t time);
std::tm local_fields(std::time_t time);
// The time of calendar fields read as UTC (timegm).
std::time_t utc_time(std::tm& fields);

}  // namespace orvane::platform
