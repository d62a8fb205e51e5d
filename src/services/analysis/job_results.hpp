#pragma once
// How the long jobs hand their results to the project document. A job works for
// minutes on the copy it read at its start; meanwhile the user goes on marking photos,
// filing them into albums and saving. So at its end a job takes the project document
// lock, reads the document as it is now, applies only its own results to the photos
// that are still there, and writes it back: nothing the user did while it ran is lost.
#include "json/json.hpp"

#include <filesystem>
#include <functional>

namespace orvane {

// Applies `apply` to every photo entry of the current document (entries that are not
// objects are passed over) and writes the document. `apply` receives the relative path.
void apply_to_photos(const std::filesystem::path& project_file,
                     const std::function<void(const std::string& rel_path, json::Object& entry)>& apply);

// The entry's `metrics` record, made an empty one first when it is missing or not an object.
json::Object& metrics_of(json::Object& entry);

// The document's `photos` map, or an empty map when it has none or holds something else.
const json::Object& photos_of(const json::Value& document);

}  // namespace orvane
