#include "http/router.hpp"

namespace orvane::http {

Router& Router::add(std::string method, const std::string& path, Handler handler, size_t body_limit) {
    routes_.push_back({std::move(method), prefix_ + path, std::move(handler), body_limit});
    return *this;
}

Router& Router::include(const Router& other) {
    for (const Route& route : other.routes()) routes_.push_back({route.method, prefix_ + route.path, route.handler, route.body_limit});
    return *this;
}

}  // namespace orvane::http
