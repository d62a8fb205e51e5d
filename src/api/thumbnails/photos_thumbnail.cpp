// GET /api/photos/thumbnail: the cached JPEG of a photo, generated on first demand, with
// headers that let the browser keep it for a day without asking again.
#include "api/thumbnails/cached_image.hpp"
#include "api/project/photos_module.hpp"
#include "http/validation.hpp"
#include "services/forward_slashes.hpp"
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

}  // namespace

void add_thumbnail_routes(http::Router& router, std::shared_ptr<PhotosModule> module) {
    router.get("/thumbnail", [module](const http::Request& request) { return thumbnail(*module, request); });
}

}  // namespace orvane::api
