#pragma once
// Routers with prefixes; routes keep their registration order, which is the order in
// which they are matched.
#include "http/message.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace orvane::http {

using Handler = std::function<Response(const Request&)>;

// The largest request body a route takes unless it says otherwise. The largest body the
// web UI sends beside a whole document, a batch change of every photo of a 100,000-photo
// shoot, is about 8 MB.
inline constexpr size_t MAX_BODY_BYTES = size_t(16) << 20;

struct Route {
    std::string method;
    std::string path;
    Handler handler;
    size_t body_limit = MAX_BODY_BYTES;
    // Decodes photos: served only while few others are (see HeavyRequests).
    bool heavy = false;
};

class Router {
public:
    explicit Router(std::string prefix = "") : prefix_(std::move(prefix)) {}

    Router& get(const std::string& path, Handler handler) { return add("GET", path, std::move(handler)); }
    // A GET route whose work is a decode of a photo.
    Router& heavy_get(const std::string& path, Handler handler);
    Router& post(const std::string& path, Handler handler, size_t body_limit = MAX_BODY_BYTES) {
        return add("POST", path, std::move(handler), body_limit);
    }
    Router& put(const std::string& path, Handler handler) { return add("PUT", path, std::move(handler)); }
    Router& add(std::string method, const std::string& path, Handler handler, size_t body_limit = MAX_BODY_BYTES);

    // Appends every route of `other` under this router's prefix.
    Router& include(const Router& other);

    const std::vector<Route>& routes() const { return routes_; }

private:
    std::string prefix_;
    std::vector<Route> routes_;
};

}  // namespace orvane::http
