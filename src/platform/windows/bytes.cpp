/*
 * Searches a byte range through string_view, giving a pointer into the range or null; an empty
 * needle matches at `from`.
 */
#include "platform/bytes.hpp"

namespace orvane::platform {

const char* find_bytes(const char* from, const char* end, std::string_view needle) {
    std::string_view haystack(from, static_cast<std::size_t>(end - from));
    std::size_t found = haystack.find(needle);
    return found == std::string_view::npos ? nullptr : from + found;
}

}  // namespace orvane::platform
