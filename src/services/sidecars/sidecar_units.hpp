#pragma once
// Which photos share a sidecar: the photos of one folder are grouped by base name (without
// letter case); a group of one owns its base-named sidecar, a RAW+JPEG pair (with pairing
// on) shares it, and photos of a larger group that are not a pair keep to their full names.
#include "json/json.hpp"
#include "services/sidecars/sidecar_files.hpp"

#include <string>
#include <unordered_map>
#include <vector>

namespace orvane {

class SidecarUnits {
public:
    // The groups of the document's photo keys.
    SidecarUnits(const json::Object& photos, bool pairing);

    // The unit of the photo: with pairing on, its pair's other file joins it.
    SidecarUnit unit_of(const std::filesystem::path& source, const std::string& photo) const;

private:
    std::unordered_map<std::string, std::vector<std::string>> groups_;  // lower-cased folder/stem -> keys, two or more
    bool pairing_;
};

}  // namespace orvane
