#pragma once
// Digests the system or its crypto library computes.
#include <array>
#include <cstdint>
#include <string_view>

namespace orvane::platform {

// The MD5 digest of `bytes`; raises RuntimeFailure when the system cannot compute it.
std::array<std::uint8_t, 16> md5(std::string_view bytes);

}  // namespace orvane::platform
