#pragma once
// Unicode lower-casing, without regard to a language.
#include <string>
#include <string_view>

namespace orvane::platform {

// `utf8` lower-cased by the system's Unicode tables (ICU's root locale on Linux; the
// invariant locale's mapping on Windows).
std::string unicode_lower_case(std::string_view utf8);

}  // namespace orvane::platform
