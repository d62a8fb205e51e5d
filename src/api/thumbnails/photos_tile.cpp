// GET /api/photos/full-view and GET /api/photos/tile: the size of a photo's upright frame
// at full size, and the cached JPEG tiles the loupe lays over it beyond its large
// thumbnail.
#include "api/project/photos_module.hpp"
#include "api/thumbnails/cached_image.hpp"
#include "http/validation.hpp"
#include "services/forward_slashes.hpp"

#include <limits>

namespace orvane::api {
namespace {

using models::Presence;

constexpr const char* PATH = "Absolute path to the original photo on disk.";

struct FullViewQuery {
    std::string path;
};

const models::RecordOf<FullViewQuery>& full_view_query() {
    static const models::RecordOf<FullViewQuery> query{
        "FullViewQuery", {{"path", &FullViewQuery::path, Presence::Required, PATH}}};
    return query;
}

struct TileQuery {
    std::string path;
    std::int64_t scale = 1;
    std::int64_t column = 0;
    std::int64_t row = 0;
};

const models::RecordOf<TileQuery>& tile_query() {
    using Q = TileQuery;
    static const models::RecordOf<Q> query{
        "TileQuery",
        {
            {"path", &Q::path, Presence::Required, PATH},
            {"scale", &Q::scale, Presence::Defaulted, "1 for full size; 2, 4 or 8 for reduced."},
            {"column", &Q::column, Presence::Required, "The tile's column, from 0 at the left."},
            {"row", &Q::row, Presence::Required, "The tile's row, from 0 at the top."},
        },
    };
    return query;
}

// A value beyond int cannot name a tile of any photo this program decodes.
int tile_number(std::int64_t value, const char* name) {
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        throw InvalidValueError(std::string("Tile ") + name + " " + std::to_string(value) + " lies outside the photo.");
    return static_cast<int>(value);
}

http::Response full_view(const PhotosModule& module, const http::Request& request) {
    std::string path = forward_slashes(http::query_record(request, full_view_query()).path);
    return answering_image([&] {
        FullViewSize size = module.tiles.full_view_size(path);
        return http::Response::json(
            json::Object{{"width", size.width}, {"height", size.height}, {"tile_size", TILE_SIZE}});
    });
}

http::Response tile(const PhotosModule& module, const http::Request& request) {
    auto query = http::query_record(request, tile_query());
    std::string path = forward_slashes(query.path);
    return answering_image([&] {
        check_tile_scale(query.scale);
        TileKey key{tile_number(query.scale, "scale"), tile_number(query.column, "column"),
                    tile_number(query.row, "row")};
        return cached_image_answer([&] { return module.tiles.get_tile(path, key); });
    });
}

}  // namespace

void add_tile_routes(http::Router& router, std::shared_ptr<PhotosModule> module) {
    router.heavy_get("/full-view", [module](const http::Request& request) { return full_view(*module, request); });
    router.heavy_get("/tile", [module](const http::Request& request) { return tile(*module, request); });
}

}  // namespace orvane::api
