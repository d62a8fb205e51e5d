#pragma once
// Paths as the web UI gets and sends them: forward slashes only.
#include <string>

namespace orvane {

// The text with every backslash turned into a forward slash.
std::string forward_slashes(std::string text);

}  // namespace orvane
