#pragma once
// UTF-8 and the system's UTF-16 texts, one into the other.
#include <string>
#include <string_view>

namespace orvane::platform {

std::wstring wide_text(std::string_view utf8);
std::string utf8_text(std::wstring_view wide);
// The system's text of an error code of GetLastError.
std::string system_error_text(unsigned long code);

}  // namespace orvane::platform
