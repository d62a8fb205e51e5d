// GET /api/photos/thumbnail: the cached JPEG of a photo, generated on first demand, with
// headers that let the browser keep it for a day without asking again.
#include "api/failure_log.hpp"
#include "api/project/photos_module.hpp"
#include "http/validation.hpp"
#include "services/thumbnails/image_service.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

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

// The entity tag of a file time t (never negative): t written exactly as M x 2^k with
// integers M and k, the tag is M x 2^(k mod 61) modulo the prime 2^61 - 1. Whole seconds
// below that prime are their own tag.
uint64_t time_tag(double t) {
    constexpr uint64_t PRIME = (uint64_t(1) << 61) - 1;
    int exponent = 0;
    double fraction = std::frexp(t, &exponent);  // t = fraction x 2^exponent, 0.5 <= fraction < 1
    auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    int k = exponent - 53;
    int shift = ((k % 61) + 61) % 61;
    unsigned __int128 tag = static_cast<unsigned __int128>(mantissa % PRIME) << shift;
    return static_cast<uint64_t>(tag % PRIME);
}

// An HTTP date of a file time, as file answers carry it: "Tue, 14 Nov 2023 22:13:20 GMT".
std::string http_date(double seconds) {
    std::time_t whole = static_cast<std::time_t>(std::floor(seconds));
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

http::Response thumbnail(const PhotosModule& module, const http::Request& request) {
    json::Object query = http::query_record(request, thumbnail_query());
    std::string path(query.at("path").as_string());
    std::replace(path.begin(), path.end(), '\\', '/');
    int64_t size = query.at("size").as_int64();
    try {
        check_thumbnail_size(size);
        fs::path cache_file = module.images.get_thumbnail(path, static_cast<int>(size));
        double modified = modification_time(cache_file);
        http::Response answer{200, "image/jpeg", json::read_file(cache_file), {}};
        answer.set_header("Cache-Control", "public, max-age=86400, immutable");
        answer.set_header("ETag", "\"" + std::to_string(time_tag(modified)) + "\"");
        answer.set_header("Last-Modified", http_date(modified));
        return answer;
    } catch (const NotFoundError& failure) {
        throw HttpError(404, failure.what());
    } catch (const InvalidValueError& failure) {
        throw HttpError(400, failure.what());
    } catch (const IoError& failure) {
        raise_server_failure("Error generating thumbnail:", "Thumbnail processing failed: ", failure);
    } catch (const RuntimeFailure& failure) {
        raise_server_failure("Error generating thumbnail:", "Thumbnail processing failed: ", failure);
    }
}

}  // namespace

void add_thumbnail_routes(http::Router& router, std::shared_ptr<PhotosModule> module) {
    router.get("/thumbnail", [module](const http::Request& request) { return thumbnail(*module, request); });
}

}  // namespace orvane::api
