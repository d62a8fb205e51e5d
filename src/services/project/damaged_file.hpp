#pragma once
// A per-user file (settings, recent list) that cannot be read is set aside before the next
// write replaces it, so that what it held is not lost without a word.
#include "json/stored_json.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane {

// Moves `file` to "<name>.damaged-<UTC time>" beside it and answers a text for the log
// line: where the file is kept now, or why it could not be moved.
std::string set_aside_damaged(const std::filesystem::path& file);

// Says on the console why `file` gave no value, when it could not be read or was not JSON:
// `warning`, the failure's text and, for a damaged file, where it is kept now.
void warn_unread(std::string_view warning, const std::filesystem::path& file, const json::StoredJson& stored);

// A per-user file read through read_stored, warned about as warn_unread does; bytes that
// are not UTF-8 make it a damaged file like one that is not JSON.
json::StoredJson read_own_file(std::string_view warning, const std::filesystem::path& file);

// Sets aside a file whose value is not what it should hold, with one line naming `reason`.
void set_aside_unfit(std::string_view warning, const std::filesystem::path& file, const std::string& reason);

}  // namespace orvane
