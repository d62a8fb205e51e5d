#pragma once
// What the photographer asked of one ingest: the sources, the destinations and the naming.
#include "json/json.hpp"
#include "services/ingest/name_templates.hpp"
#include "services/sidecars/xmp_sidecar.hpp"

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
    // Written into each copy's sidecar when not empty.
    CaptionFields caption;

    // The primary first, then the backup when there is one.
    std::vector<std::filesystem::path> destinations() const;
    std::vector<std::filesystem::path> source_paths() const;

    json::Object to_json() const;
    // Members missing or of another kind take their defaults.
    static IngestRequest from_json(const json::Object& object);
};

// The caption of a request: an object of texts (creator, copyright, credit, city) and a
// list of keyword texts, every member optional. Raises InvalidValueError naming the member.
CaptionFields caption_from_json(const json::Value& value);
json::Object caption_to_json(const CaptionFields& caption);

}  // namespace orvane
