#pragma once
// The pieces of a server-sent event stream the routes write: the browser's reconnection
// pause, and one named event with its data as compact JSON.
#include "json/json.hpp"

#include <string>
#include <string_view>

namespace orvane::api {

inline constexpr std::string_view RECONNECT_SOON = "retry: 300\n\n";

inline std::string server_event(std::string_view name, const json::Object& data) {
    return "event: " + std::string(name) + "\ndata: " + json::to_compact_text(data) + "\n\n";
}

}  // namespace orvane::api
