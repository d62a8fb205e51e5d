#pragma once
// A request as endpoints see it and the answer they give, independent of the transport.
#include "json/json.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string path;
    HeaderList headers;
    std::vector<std::pair<std::string, std::string>> query;
    std::string body;

    // Header lookup ignores letter case; an absent header is an empty text.
    std::string header(std::string_view name) const;
};

// Where a streamed answer goes, piece by piece (server-sent events).
class StreamSink {
public:
    virtual ~StreamSink() = default;
    // Sends `text` at once; false when the client has gone or the server is stopping.
    virtual bool write(std::string_view text) = 0;
    // Whether the answer may go on: the client is there and the server is not stopping.
    virtual bool open() const = 0;
};

struct Response {
    int status = 200;
    std::string content_type;
    std::string body;
    HeaderList headers;
    // Set instead of a body: the answer is written by this function, on the request's
    // server thread, for as long as it runs.
    std::function<void(StreamSink&)> stream = {};

    static Response json(const json::Value& value, int status = 200);
    static Response html(std::string text, int status = 200);
    // The error answer: {"detail": ...}.
    static Response error(int status, const json::Value& detail, HeaderList headers = {});
    // {"status": "success", "message": ...}
    static Response success(std::string_view message);

    void set_header(std::string name, std::string value);
};

}  // namespace orvane::http
