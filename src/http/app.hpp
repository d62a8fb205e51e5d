#pragma once
// The HTTP application: the API routes, the page at "/", the web UI's files, the
// cross-origin rules and the two failure handlers, over cpp-httplib as transport.
#include "http/connection_limits.hpp"
#include "http/heavy_requests.hpp"
#include "http/router.hpp"
#include "http/static_files.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class ContentReader;
struct Request;
struct Response;
}

namespace orvane::http {

class ConnectionServer;

// The largest request body taken, by the routes that take whole documents. The largest
// document this program writes, a project of 100,000 photos, is about 41 MB; a body
// announcing more than its route takes is refused from its headers. Bodies above
// MAX_BODY_BYTES are read and answered one at a time: each costs several times its size
// in memory while it is parsed.
inline constexpr size_t MAX_PAYLOAD_BYTES = size_t(128) << 20;

struct AppOptions {
    std::filesystem::path dist_dir;            // the web UI folder
    std::vector<std::string> allowed_origins;  // granted cross-origin access
    ConnectionLimits connections = {};      // what one client connection may hold
    // Run on the serving thread once each answer has been written, so the client never
    // waits for it; none when empty.
    std::function<void()> after_answer;
};

class App {
public:
    App(AppOptions options, Router routes);
    ~App();

    // The whole answer for one request, from the routes, the page at "/", the web UI's
    // files and the failure handlers. Only requests naming the listening address in
    // their Host header, and not sent by a page of another web site, are answered.
    Response handle(const Request& request) const;
    // The answer refusing a request that handle() would not serve, from its headers alone.
    std::optional<Response> refusal(const Request& request) const;

    // Serves on host:port until stop(); answers false when the port cannot be bound.
    bool listen(const std::string& host, int port);
    // Binds an ephemeral port on host and serves on a thread of its own; answers the port.
    int listen_in_background(const std::string& host);
    void stop();

private:
    bool granted(const Request& request) const;
    Response answer_admitted(const Request& request) const;
    Response dispatch(const Request& request) const;
    Response route(const Request& request) const;
    HeavyRequests::Slot admit_heavy() const;
    void send(httplib::Response& out, Response answer, bool end_connection) const;
    void write(httplib::Response& out, Response answer, bool end_connection) const;
    void answer(const httplib::Request& in, const Request& request, httplib::Response& out,
                bool end_connection) const;
    static Response secured(Response answer);
    static Response payload_refusal(size_t limit);
    static Request request_of(const httplib::Request& in);
    static unsigned long long announced_length(const httplib::Request& in);
    static bool read_body(const httplib::ContentReader& read, std::string& body, size_t limit);
    size_t body_limit_of(const Request& request) const;
    void answer_with_body(const httplib::Request& in, Request& request, httplib::Response& out,
                          const httplib::ContentReader& read) const;
    void install_handler();
    void accept_hosts_of(const std::string& host, int port);
    void lengthen_accept_queue();

    AppOptions options_;
    Router routes_;
    std::optional<StaticFiles> static_files_;  // decided once, when the application is built
    std::vector<std::string> own_hosts_;
    std::unique_ptr<ConnectionServer> server_;
    std::thread server_thread_;
    int listening_socket_ = -1;
    std::atomic<bool> stopping_ = false;
    mutable std::mutex large_bodies_;  // held over reading and answering a large body
    mutable HeavyRequests heavy_;      // requests of heavy routes under way
};

// The answer of the global failure handler for a failure that escaped an endpoint;
// it also logs the failure.
Response answer_unhandled(std::exception_ptr failure);

// The allowed origins: ORVANE_ALLOWED_ORIGINS (comma-separated), or the server's own origin.
std::vector<std::string> allowed_origins_from_environment();

}  // namespace orvane::http
