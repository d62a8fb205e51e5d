#include "api/thumbnails/cached_image.hpp"

#include "json/json.hpp"
#include "platform/clock.hpp"
#include "services/thumbnails/image_service.hpp"

#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>

namespace orvane::api {
namespace {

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
    std::tm utc = platform::utc_fields(whole);
    char text[40];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

http::Response answer_of(const std::filesystem::path& cache_file) {
    double modified = modification_time(cache_file);
    http::Response answer{200, "image/jpeg", json::read_file(cache_file), {}};
    answer.set_header("Cache-Control", "public, max-age=86400, immutable");
    answer.set_header("ETag", "\"" + std::to_string(time_tag(modified)) + "\"");
    answer.set_header("Last-Modified", http_date(modified));
    return answer;
}

}  // namespace

http::Response cached_image_answer(const std::function<std::filesystem::path()>& make) {
    std::filesystem::path file = make();
    try {
        return answer_of(file);
    } catch (const NotFoundError&) {
        return answer_of(make());
    }
}

}  // namespace orvane::api
