/*
 * Turns an ingest request into JSON and back, so that it can be saved, shown and started again
 * later. to_json() and from_json() share one flat set of keys, with the templates spread over
 * three of them. Reading is lenient for the request's own members, which fall back to defaults,
 * but strict for the caption, where a wrong kind raises an error.
 */
#include "services/ingest/ingest_request.hpp"

#include "failures.hpp"

namespace orvane {
namespace fs = std::filesystem;

namespace {

// A value of the wrong kind is treated like a missing one: a number under "primary" gives the
// fallback, not an error.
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
    // These keys must match those in from_json(): a name changed on one side only would lose its
    // value without an error, as the reader takes the default.
    return json::Object{{"sources", listed},
                        {"primary", primary},
                        {"backup", backup},
                        {"folder_template", templates.folder},
                        {"name_template", templates.file},
                        {"job_code", templates.job},
                        {"first_sequence", first_sequence},
                        {"caption", caption_to_json(caption)}};
}

IngestRequest IngestRequest::from_json(const json::Object& object) {
    IngestRequest request;
    if (const json::Value* sources = object.if_contains("sources"); sources && sources->is_array())
        for (const json::Value& source : sources->get_array())
            if (source.is_string()) request.sources.emplace_back(source.get_string());
    request.primary = text_of(object, "primary");
    request.backup = text_of(object, "backup");
    // The fallback is the default NameTemplates already holds, so a request without templates
    // keeps the standard naming.
    request.templates.folder = text_of(object, "folder_template", request.templates.folder);
    request.templates.file = text_of(object, "name_template", request.templates.file);
    request.templates.job = text_of(object, "job_code");
    // Only an integer counts: 5 is taken, while 5.0 or "5" leaves the default of 1.
    if (const json::Value* first = object.if_contains("first_sequence"); first && first->is_int64())
        request.first_sequence = first->get_int64();
    if (const json::Value* caption = object.if_contains("caption")) request.caption = caption_from_json(*caption);
    return request;
}

CaptionFields caption_from_json(const json::Value& value) {
    CaptionFields caption;
    if (value.is_null()) return caption;
    if (!value.is_object()) throw InvalidValueError("caption must be an object of texts.");
    const json::Object& object = value.get_object();
    // Each pair ties a JSON name to the member it fills, so one loop checks all four texts.
    // {"city": null} leaves city empty, while {"city": 5} raises "caption.city must be a text."
    for (auto [name, field] : {std::pair{"creator", &caption.creator}, std::pair{"copyright", &caption.copyright},
                               std::pair{"credit", &caption.credit}, std::pair{"city", &caption.city}}) {
        const json::Value* text = object.if_contains(name);
        if (!text || text->is_null()) continue;
        if (!text->is_string()) throw InvalidValueError(std::string("caption.") + name + " must be a text.");
        *field = std::string(text->get_string());
    }
    if (const json::Value* keywords = object.if_contains("keywords"); keywords && !keywords->is_null()) {
        if (!keywords->is_array()) throw InvalidValueError("caption.keywords must be a list of texts.");
        for (const json::Value& keyword : keywords->get_array()) {
            if (!keyword.is_string()) throw InvalidValueError("caption.keywords must be a list of texts.");
            caption.keywords.emplace_back(keyword.get_string());
        }
    }
    return caption;
}

json::Object caption_to_json(const CaptionFields& caption) {
    json::Array keywords;
    for (const std::string& keyword : caption.keywords) keywords.emplace_back(keyword);
    return json::Object{{"creator", caption.creator}, {"copyright", caption.copyright}, {"credit", caption.credit},
                        {"city", caption.city}, {"keywords", keywords}};
}

}  // namespace orvane
