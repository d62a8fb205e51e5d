#pragma once
// Who runs the program.
#include <string>

namespace orvane::platform {

// The user's number (getuid) as text; on Windows, which has none, the user's name.
std::string user_id();

}  // namespace orvane::platform
