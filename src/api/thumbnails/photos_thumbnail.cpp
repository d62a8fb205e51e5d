// GET /api/photos/thumbnail: the cached JPEG of a photo, generated on first demand, with
// headers that let the browser keep it for a day without asking again.
#include "api/thumbnails/cached_image.hpp"
#include "api/project/photos_module.hpp"
#include "http/validation.hpp"
#include "services/thumbnails/image_service.hpp"

#include <algorithm>

namespace orvane::api {
namespace fs = std::filesystem;

namespace {

using models::Field;
using models::Kind;

const models::Record& thumbnail_query() {
    static const models::Record query{
        "ThumbnailQuery",
        {
            Field{"path", Kind::Text, false, std::nullopt, "Absolute path to the original photo on disk."},
            Field{"size", Kind::Integer, false, json::Value(GRID_THUMBNAIL_SIZE), "Target thumbnail dimensions."},
        },
    };
    return query;
}

http::Response thumbnail(const PhotosModule& module, const http::Request& request) {
    json::Object query = http::query_record(request, thumbnail_query());
    std::string path(query.at("path").as_string());
    std::replace(path.begin(), path.end(), '\\', '/');
    int64_t size = query.at("size").as_int64();
    return answering_image([&] {
        check_thumbnail_size(size);
        return cached_image_answer(module.images.get_thumbnail(path, static_cast<int>(size)));
    });
}

}  // namespace

void add_thumbnail_routes(http::Router& router, std::shared_ptr<PhotosModule> module) {
    router.get("/thumbnail", [module](const http::Request& request) { return thumbnail(*module, request); });
}

}  // namespace orvane::api
