// GET /api/photos/thumbnail: the cached JPEG of a photo, generated on first demand, with
// headers that let the browser keep it for a day without asking again. POST
// /api/photos/on-screen: the photos the page's grid shows ({"project_dir", "paths": full
// paths}); the first such call for an opened project starts making all its missing grid
// thumbnails (in the order they were shot), and each puts the photos shown first.
#include "api/thumbnails/cached_image.hpp"
#include "api/project/photos_module.hpp"
#include "api/project_lookup.hpp"
#include "services/project/document_store.hpp"
#include "http/validation.hpp"
#include "services/forward_slashes.hpp"
#include "services/photo_formats.hpp"
#include "services/thumbnails/image_service.hpp"

namespace orvane::api {
namespace fs = std::filesystem;

namespace {

struct ThumbnailQuery {
    std::string path;
    std::int64_t size = GRID_THUMBNAIL_SIZE;
};

const models::RecordOf<ThumbnailQuery>& thumbnail_query() {
    using Q = ThumbnailQuery;
    static const models::RecordOf<Q> query{
        "ThumbnailQuery",
        {
            {"path", &Q::path, models::Presence::Required, "Absolute path to the original photo on disk."},
            {"size", &Q::size, models::Presence::Defaulted, "Target thumbnail dimensions."},
        },
    };
    return query;
}

http::Response thumbnail(const PhotosModule& module, const http::Request& request) {
    auto query = http::query_record(request, thumbnail_query());
    std::string path = forward_slashes(query.path);
    return answering_image([&] {
        check_thumbnail_size(query.size);
        return cached_image_answer([&] { return module.images.get_thumbnail(path, static_cast<int>(query.size)); });
    });
}

std::vector<std::string> photo_keys_of(const ProjectRef& project) {
    std::vector<std::string> keys;
    look_at_document(project.file, [&](const json::Object& document) {
        const json::Value* entries = document.if_contains("photos");
        if (entries && entries->is_object()) keys = photo_keys(entries->get_object());
    });
    return keys;
}

std::vector<fs::path> full_paths(const std::string& folder, const std::vector<std::string>& keys) {
    std::vector<fs::path> photos;
    photos.reserve(keys.size());
    for (const std::string& key : keys) photos.push_back(fs::path(folder) / key);
    return photos;
}

// Starts filling the project in the document's order; once one of the filler's threads
// has read the photos' capture times (the others make the photos on screen meanwhile) the
// rest go in the order they were shot, the grid's own order.
void start_filling(PhotosModule& module, const ProjectRef& project) {
    std::vector<std::string> keys = photo_keys_of(project);
    std::vector<fs::path> photos = full_paths(project.folder, keys);
    module.filler.fill(project.file.string(), std::move(photos), [&module, folder = project.folder, keys]() mutable {
        auto facts = module.metadata.facts(folder, keys);
        return full_paths(folder, in_shot_order(std::move(keys), facts));
    });
}

struct OnScreen {
    std::string project_dir;
    std::vector<fs::path> paths;
};

OnScreen on_screen_body(const http::Request& request) {
    json::Value body;
    try {
        body = json::parse(request.body);
    } catch (const Failure&) {
        throw HttpError(400, "The body is not JSON.");
    }
    const json::Value* project_dir = body.is_object() ? body.get_object().if_contains("project_dir") : nullptr;
    const json::Value* paths = body.is_object() ? body.get_object().if_contains("paths") : nullptr;
    if (!project_dir || !project_dir->is_string() || !paths || !paths->is_array())
        throw HttpError(400, "The body must name 'project_dir' and list 'paths'.");
    OnScreen on_screen{std::string(project_dir->get_string()), {}};
    for (const json::Value& path : paths->get_array()) {
        if (!path.is_string()) throw HttpError(400, "Every entry of 'paths' must be a text.");
        on_screen.paths.emplace_back(forward_slashes(std::string(path.get_string())));
    }
    return on_screen;
}

http::Response on_screen(PhotosModule& module, const http::Request& request) {
    OnScreen body = on_screen_body(request);
    return answering_document_failures("Error in photos on-screen route:", "Failed to read the project: ", [&] {
        ProjectRef project = project_with_document(module.projects, body.project_dir);
        if (!module.filler.fills(project.file.string())) start_filling(module, project);
        module.filler.put_first(body.paths);
        return http::Response::success("Thumbnails of " + std::to_string(body.paths.size()) + " photos go first.");
    });
}

}  // namespace

void add_thumbnail_routes(http::Router& router, std::shared_ptr<PhotosModule> module) {
    router.heavy_get("/thumbnail", [module](const http::Request& request) { return thumbnail(*module, request); });
    router.post("/on-screen", [module](const http::Request& request) { return on_screen(*module, request); });
}

}  // namespace orvane::api
