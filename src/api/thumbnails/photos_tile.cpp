// GET /api/photos/full-view and GET /api/photos/tile: the size of a photo's upright frame
// at full size, and the cached JPEG tiles the loupe lays over it beyond its large
// thumbnail.
#include "api/project/photos_module.hpp"
#include "api/thumbnails/cached_image.hpp"
#include "http/validation.hpp"

#include <algorithm>
#include <limits>

namespace orvane::api {
namespace {

using models::Field;
using models::Kind;

const Field& path_field() {
    static const Field field{"path", Kind::Text, false, std::nullopt, "Absolute path to the original photo on disk."};
    return field;
}

const models::Record& full_view_query() {
    static const models::Record query{"FullViewQuery", {path_field()}};
    return query;
}

const models::Record& tile_query() {
    static const models::Record query{
        "TileQuery",
        {
            path_field(),
            Field{"scale", Kind::Integer, false, json::Value(1), "1 for full size; 2, 4 or 8 for reduced."},
            Field{"column", Kind::Integer, false, std::nullopt, "The tile's column, from 0 at the left."},
            Field{"row", Kind::Integer, false, std::nullopt, "The tile's row, from 0 at the top."},
        },
    };
    return query;
}

std::string photo_path(const json::Object& query) {
    std::string path(query.at("path").as_string());
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// A value beyond int cannot name a tile of any photo this program decodes.
int tile_number(const json::Object& query, const char* name) {
    int64_t value = query.at(name).as_int64();
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        throw InvalidValueError(std::string("Tile ") + name + " " + std::to_string(value) + " lies outside the photo.");
    return static_cast<int>(value);
}

http::Response full_view(const PhotosModule& module, const http::Request& request) {
    json::Object query = http::query_record(request, full_view_query());
    std::string path = photo_path(query);
    return answering_image([&] {
        FullViewSize size = module.tiles.full_view_size(path);
        return http::Response::json(
            json::Object{{"width", size.width}, {"height", size.height}, {"tile_size", TILE_SIZE}});
    });
}

http::Response tile(const PhotosModule& module, const http::Request& request) {
    json::Object query = http::query_record(request, tile_query());
    std::string path = photo_path(query);
    return answering_image([&] {
        check_tile_scale(query.at("scale").as_int64());
        TileKey key{tile_number(query, "scale"), tile_number(query, "column"), tile_number(query, "row")};
        return cached_image_answer(module.tiles.get_tile(path, key));
    });
}

}  // namespace

void add_tile_routes(http::Router& router, std::shared_ptr<PhotosModule> module) {
    router.get("/full-view", [module](const http::Request& request) { return full_view(*module, request); });
    router.get("/tile", [module](const http::Request& request) { return tile(*module, request); });
}

}  // namespace orvane::api
