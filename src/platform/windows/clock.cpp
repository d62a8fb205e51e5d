/*
 * Converts between time_t and calendar fields with the Microsoft runtime, whose gmtime_s and
 * localtime_s take the result first.
 */
#include "platform/clock.hpp"

namespace orvane::platform {

std::tm utc_fields(std::time_t time) {
    std::tm fields{};
    gmtime_s(&fields, &time);
    return fields;
}

std::tm local_fields(std::time_t time) {
    std::tm fields{};
    localtime_s(&fields, &time);
    return fields;
}

// Also normalizes `fields` in place: 32 January becomes 1 February.
std::time_t utc_time(std::tm& fields) { return _mkgmtime(&fields); }

}  // namespace orvane::platform
