#pragma once
// What the photographer asked of one ingest: the sources, the destinations and the naming.
#include "json/json.hpp"
#include "services/ingest/name_templates.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace orvane {

struct IngestRequest {
    std::vector<std::string> sources;
    std::string primary;
    std::string backup;  // "" for none
    NameTemplates templates;
    long long first_sequence = 1;

    // The primary first, then the backup when there is one.
    std::vector<std::filesystem::path> destinations() const;
    std::vector<std::filesystem::path> source_paths() const;

    json::Object to_json() const;
    // Members missing or of another kind take their defaults.
    static IngestRequest from_json(const json::Object& object);
};

}  // namespace orvane
