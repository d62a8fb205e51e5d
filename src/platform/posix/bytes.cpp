/*
 * Hands the search to glibc's memmem, which takes lengths, so NUL bytes are ordinary in both
 * texts.
 */
#include "platform/bytes.hpp"

#include <cstring>

namespace orvane::platform {

const char* find_bytes(const char* from, const char* end, std::string_view needle) {
    return static_cast<const char*>(::memmem(from, static_cast<std::size_t>(end - from), needle.data(), needle.size()));
}

}  // namespace orvane::platform
