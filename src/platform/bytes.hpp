#pragma once
// Byte searches the C library may speed up.
#include <cstddef>
#include <string_view>

namespace orvane::platform {

// The first occurrence of `needle` in [from, end), or null (glibc's memmem where it is).
const char* find_bytes(const char* from, const char* end, std::string_view needle);

}  // namespace orvane::platform
