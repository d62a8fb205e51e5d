#pragma once
// Quick statistics of a project file from its raw text: status counts by searching for
// the fixed texts the file form writes, and album counts by searching for each album's
// quoted name, so no photo record is walked.
#include "json/json.hpp"

#include <cstddef>
#include <string_view>

namespace orvane {

// Non-overlapping occurrences, searching from the start.
std::size_t count_occurrences(std::string_view text, std::string_view needle);

// The statistics answer: project_name, source_directory, total, selected, ignored,
// pending, album_counts, audited (photos with audit results), and pairs when there are
// any; the folder's own name, the folder text and the fallback album entry where the
// document names none. With `pair_raw_jpeg` a RAW+JPEG pair is one photo: its RAW file
// counts nowhere. A text that is not JSON raises json::SyntaxError, one that is not UTF-8
// json::Utf8Error: counts of a damaged document would be counts of some part of it.
json::Object project_statistics(std::string_view text, std::string_view source_directory, bool pair_raw_jpeg = true);

}  // namespace orvane
