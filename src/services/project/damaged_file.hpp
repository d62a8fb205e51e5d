#pragma once
// A per-user file (settings, recent list) that cannot be read is set aside before the next
// write replaces it, so that what it held is not lost without a word.
#include <filesystem>
#include <string>

namespace orvane {

// Moves `file` to "<name>.damaged-<UTC time>" beside it and answers a text for the log
// line: where the file is kept now, or why it could not be moved.
std::string set_aside_damaged(const std::filesystem::path& file);

}  // namespace orvane
