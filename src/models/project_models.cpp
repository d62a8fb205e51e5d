#include "models/project_models.hpp"

namespace orvane::models {
namespace {

std::optional<std::string> optional_text(const json::Object& object, const char* name) {
    const json::Value& value = object.at(name);
    if (value.is_null()) return std::nullopt;
    return std::string(value.get_string());
}

json::Value optional_value(const std::optional<std::string>& text) {
    return text ? json::Value(*text) : json::Value(nullptr);
}

}  // namespace

const Record& ProjectSettingsModel::record() {
    static const Record settings{
        "ProjectSettingsModel",
        {
            {"language", Kind::Text, false, json::Value("en")},
            {"theme", Kind::Text, false, json::Value("system")},
            {"auto_advance", Kind::Flag, false, json::Value(true)},
            {"blur_threshold", Kind::Number, false, json::Value(15.0)},
            {"active_project_path", Kind::Text, true, json::Value(nullptr)},
            {"last_viewed_photo", Kind::Text, true, json::Value(nullptr)},
            {"export_directory", Kind::Text, true, json::Value(nullptr)},
            {"last_saved_at", Kind::Text, true, json::Value(nullptr)},
            {"has_seen_tour", Kind::Flag, false, json::Value(false)},
            {"auto_sync", Kind::Flag, false, json::Value(true)},
            {"thumbnail_cache_max_mb", Kind::Integer, false, json::Value(1000)},
            {"face_search", Kind::Text, false, json::Value("standard"), "", {"standard", "thorough"}},
            {"keyboard_scheme", Kind::Text, false, json::Value("albums"), "", {"albums", "ratings"}},
            {"write_sidecars", Kind::Flag, false, json::Value(false)},
            {"sidecar_naming", Kind::Text, false, json::Value("base"), "", {"base", "full"}},
            {"camera_formats", Kind::Text, false, json::Value("standard"), "", {"standard", "every"}},
            {"pair_raw_jpeg", Kind::Flag, false, json::Value(true)},
            {"burst_time_source", Kind::Text, false, json::Value("file"), "", {"file", "camera"}},
        },
    };
    return settings;
}

ProjectSettingsModel ProjectSettingsModel::from_json(const json::Value& value, Source source) {
    if (!value.is_object()) throw TypeFailure("settings must be a JSON object, not " + std::string(to_string(value.kind())));
    json::Object fields = validate(record(), value, source);
    ProjectSettingsModel settings;
    settings.language = fields.at("language").get_string();
    settings.theme = fields.at("theme").get_string();
    settings.auto_advance = fields.at("auto_advance").get_bool();
    settings.blur_threshold = fields.at("blur_threshold").get_double();
    settings.active_project_path = optional_text(fields, "active_project_path");
    settings.last_viewed_photo = optional_text(fields, "last_viewed_photo");
    settings.export_directory = optional_text(fields, "export_directory");
    settings.last_saved_at = optional_text(fields, "last_saved_at");
    settings.has_seen_tour = fields.at("has_seen_tour").get_bool();
    settings.auto_sync = fields.at("auto_sync").get_bool();
    settings.thumbnail_cache_max_mb = fields.at("thumbnail_cache_max_mb").to_number<long long>();
    settings.face_search = fields.at("face_search").get_string();
    settings.keyboard_scheme = fields.at("keyboard_scheme").get_string();
    settings.write_sidecars = fields.at("write_sidecars").get_bool();
    settings.sidecar_naming = fields.at("sidecar_naming").get_string();
    settings.camera_formats = fields.at("camera_formats").get_string();
    settings.pair_raw_jpeg = fields.at("pair_raw_jpeg").get_bool();
    settings.burst_time_source = fields.at("burst_time_source").get_string();
    return settings;
}

json::Object ProjectSettingsModel::to_json() const {
    return json::Object{
        {"language", language},
        {"theme", theme},
        {"auto_advance", auto_advance},
        {"blur_threshold", blur_threshold},
        {"active_project_path", optional_value(active_project_path)},
        {"last_viewed_photo", optional_value(last_viewed_photo)},
        {"export_directory", optional_value(export_directory)},
        {"last_saved_at", optional_value(last_saved_at)},
        {"has_seen_tour", has_seen_tour},
        {"auto_sync", auto_sync},
        {"thumbnail_cache_max_mb", thumbnail_cache_max_mb},
        {"face_search", face_search},
        {"keyboard_scheme", keyboard_scheme},
        {"write_sidecars", write_sidecars},
        {"sidecar_naming", sidecar_naming},
        {"camera_formats", camera_formats},
        {"pair_raw_jpeg", pair_raw_jpeg},
        {"burst_time_source", burst_time_source},
    };
}

const Record& project_create_request() {
    static const Record request{
        "ProjectCreateRequest",
        {
            {"project_name", Kind::Text, false, std::nullopt, "The name of the new photo project."},
            {"source_directory", Kind::Text, false, std::nullopt, "Absolute path to the photo directory on disk."},
        },
    };
    return request;
}

}  // namespace orvane::models
