#include "api/project/projects_revision.hpp"
#include "api/router.hpp"

#include "config.hpp"
#include "console.hpp"
#include "http/validation.hpp"
#include "services/photo_formats.hpp"
#include "services/thumbnails/image_service.hpp"
#include "services/project/settings_service.hpp"

#include <memory>

namespace orvane::api {
namespace {

// The module's service instances, built once when the module is loaded.
struct SettingsModule {
    SettingsService settings{config::paths().settings_file};
};

// The record with its revision as a strong entity tag, which a later save may name in
// If-Match so as not to replace a change it has not seen.
http::Response tagged(const models::ProjectSettingsModel& settings) {
    http::Response answer = http::Response::json(settings.to_json());
    set_revision_tag(answer, settings_revision(settings));
    return answer;
}

http::Response get_settings(const SettingsModule& module) {
    return tagged(module.settings.get_settings());
}

// A cache of less than a mebibyte could not hold one large thumbnail.
void check_cache_cap(const models::ProjectSettingsModel& settings) {
    if (settings.thumbnail_cache_max_mb >= 1) return;
    json::Array problems;
    problems.push_back(json::Object{{"type", "greater_than_equal"},
                                    {"loc", json::Array{"body", "thumbnail_cache_max_mb"}},
                                    {"msg", "Input should be greater than or equal to 1"},
                                    {"input", settings.thumbnail_cache_max_mb}});
    throw RequestValidationFailure(models::validation_failure(settings.record().name, std::move(problems)));
}

http::Response put_settings(const SettingsModule& module, const http::Request& request) {
    auto settings = http::body_record(request, models::ProjectSettingsModel::record());
    check_cache_cap(settings);
    std::optional<RevisionCondition> condition = revision_condition(request);
    try {
        module.settings.save_settings(settings, condition);
    } catch (const RevisionConflict& failure) {
        throw HttpError(409, failure.what());
    } catch (const IoError& failure) {
        throw HttpError(500, std::string("Failed to write configuration overrides: ") + failure.what());
    }
    set_thumbnail_cache_cap(settings.thumbnail_cache_max_mb);
    return tagged(settings);
}

// The cache endpoints build a fresh service per request; a cache folder that cannot be
// created reaches the global failure handler. The statistics show the cap beside the size.
http::Response get_cache_stats(const SettingsModule& module) {
    CacheStats stats = ImageService(config::paths().default_cache_dir).get_cache_stats();
    return http::Response::json(json::Object{{"file_count", stats.file_count},
                                             {"total_size_mb", stats.total_size_mb},
                                             {"max_size_mb", module.settings.get_settings().thumbnail_cache_max_mb}});
}

http::Response clear_cache() {
    CacheClearing clearing = ImageService(config::paths().default_cache_dir).clear_all_cache();
    return http::Response::json(json::Object{{"deleted_count", clearing.deleted_count}});
}

// The extensions each "Camera formats" choice takes, for the new-project dialog's text.
http::Response get_photo_formats() {
    auto listed = [](CameraFormats formats) {
        json::Array extensions;
        for (std::string_view extension : photo_extensions(formats)) extensions.emplace_back(extension);
        return extensions;
    };
    return http::Response::json(json::Object{{std::string(STANDARD_FORMATS), listed(CameraFormats::Standard)},
                                             {std::string(EVERY_FORMAT), listed(CameraFormats::Every)}});
}

http::Response get_version() {
    return http::Response::json(json::Object{{"version", config::APP_VERSION}});
}

}  // namespace

http::Router settings_router() {
    auto module = std::make_shared<SettingsModule>();
    http::Router router("/settings");
    router.get("", [module](const http::Request&) { return get_settings(*module); });
    router.put("", [module](const http::Request& request) { return put_settings(*module, request); });
    router.get("/cache-stats", [module](const http::Request&) { return get_cache_stats(*module); });
    router.post("/clear-cache", [](const http::Request&) { return clear_cache(); });
    router.get("/version", [](const http::Request&) { return get_version(); });
    router.get("/photo-formats", [](const http::Request&) { return get_photo_formats(); });
    return router;
}

}  // namespace orvane::api
