/*
 * Converts times through the reentrant C calls, so threads share no static result.
 */
#include "platform/clock.hpp"

namespace orvane::platform {

std::tm utc_fields(std::time_t time) {
    std::tm fields{};
    gmtime_r(&time, &fields);
    return fields;
}

std::tm local_fields(std::time_t time) {
    std::tm fields{};
    localtime_r(&time, &fields);
    return fields;
}

// timegm also normalises the caller's fields in place: 32 January becomes 1 February.
std::time_t utc_time(std::tm& fields) { return timegm(&fields); }

}  // namespace orvane::platform
