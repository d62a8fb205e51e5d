#include "services/ingest/ingest_request.hpp"

namespace orvane {
namespace fs = std::filesystem;

namespace {

std::string text_of(const json::Object& object, std::string_view name, std::string fallback = "") {
    const json::Value* value = object.if_contains(name);
    return value && value->is_string() ? std::string(value->get_string()) : fallback;
}

}  // namespace

std::vector<fs::path> IngestRequest::destinations() const {
    std::vector<fs::path> paths{fs::path(primary)};
    if (!backup.empty()) paths.emplace_back(backup);
    return paths;
}

std::vector<fs::path> IngestRequest::source_paths() const { return {sources.begin(), sources.end()}; }

json::Object IngestRequest::to_json() const {
    json::Array listed;
    for (const std::string& source : sources) listed.emplace_back(source);
    return json::Object{{"sources", listed},
                        {"primary", primary},
                        {"backup", backup},
                        {"folder_template", templates.folder},
                        {"name_template", templates.file},
                        {"job_code", templates.job},
                        {"first_sequence", first_sequence}};
}

IngestRequest IngestRequest::from_json(const json::Object& object) {
    IngestRequest request;
    if (const json::Value* sources = object.if_contains("sources"); sources && sources->is_array())
        for (const json::Value& source : sources->get_array())
            if (source.is_string()) request.sources.emplace_back(source.get_string());
    request.primary = text_of(object, "primary");
    request.backup = text_of(object, "backup");
    request.templates.folder = text_of(object, "folder_template", request.templates.folder);
    request.templates.file = text_of(object, "name_template", request.templates.file);
    request.templates.job = text_of(object, "job_code");
    if (const json::Value* first = object.if_contains("first_sequence"); first && first->is_int64())
        request.first_sequence = first->get_int64();
    return request;
}

}  // namespace orvane
