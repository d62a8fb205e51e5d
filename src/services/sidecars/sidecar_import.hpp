#pragma once
// Marks taken from the sidecars already beside the photos: on project creation and when the
// person asks. Never on a plain load, where the project document is the truth.
#include "json/json.hpp"
#include "services/sidecars/sidecar_marks.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace orvane {

struct SidecarReadings {
    std::map<std::string, SidecarReading> readings;  // by relative photo path
    std::map<std::string, std::string> unreadable;   // photo -> why its sidecar was not read
};

// Reads the sidecars of the photos under `source` (relative paths). Each folder is listed
// once, so a shoot without sidecars costs one listing per folder.
SidecarReadings read_sidecars(const std::filesystem::path& source, const std::vector<std::string>& photos);

// The document's photo paths.
std::vector<std::string> photo_paths(const json::Object& document);

// Gives the document's photos what their sidecars say; answers how many photos changed.
std::size_t take_readings(json::Object& document, const SidecarReadings& readings);

}  // namespace orvane
