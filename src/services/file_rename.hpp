#pragma once
// A rename that never replaces a file already at the target.
#include <filesystem>

namespace orvane {

// Renames `from` to `to`: false (nothing changed) when `to` is already taken. Raises IoError
// for every other failure, a rename across file systems included.
bool rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace orvane
