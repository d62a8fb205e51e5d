#pragma once
#include <filesystem>
#include <string_view>

namespace orvane {

// Replaces `target` with `bytes` atomically: the bytes go to a temporary file beside it,
// which is renamed over it, so a reader finds the old file or the new one and never a
// part. A file that already exists keeps its permission bits; a new one gets the usual
// ones for a created file. Raises IoError on any failure and leaves the target as it was.
void replace_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace orvane
