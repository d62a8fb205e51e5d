#pragma once
// Marks taken from the sidecars already beside the photos: on project creation and when the
// person asks (a full read), and from sidecars another program changed since Orvane last
// saw them (sidecar_writer.hpp).
#include "json/json.hpp"
#include "services/sidecars/sidecar_files.hpp"
#include "services/sidecars/sidecar_marks.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace orvane {

class SidecarLedger;

struct SidecarReadings {
    std::map<std::string, SidecarReading> readings;  // by relative photo path, each file of a unit
    std::map<std::string, std::string> unreadable;   // photo -> why its sidecar was not read
    std::size_t read = 0;                            // sidecars read
};

// The photos under `source` (relative paths) whose folder holds at least one sidecar-like
// file. Each folder is listed once, so a shoot without sidecars costs one listing per folder.
std::vector<std::string> photos_with_sidecar_folders(const std::filesystem::path& source,
                                                     const std::vector<std::string>& photos);

// Reads the newest sidecar of each unit: one the ledger knows gives what changed in it
// since, another all it says; the reading goes to every photo of the unit, and the ledger
// keeps what was read.
SidecarReadings read_units(const std::vector<SidecarUnit>& units, SidecarLedger& ledger);

// The document's photo paths.
std::vector<std::string> photo_paths(const json::Object& document);

// Gives the document's photos what their sidecars say; answers how many photos changed.
std::size_t take_readings(json::Object& document, const SidecarReadings& readings);

}  // namespace orvane
