#include "http/app.hpp"

#include "http/connection_server.hpp"
#include "http/event_stream.hpp"
#include "http/setup_page.hpp"
#include "http/validation.hpp"
#include "platform/sockets.hpp"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <boost/core/demangle.hpp>
#include <sstream>

namespace orvane::http {
namespace fs = std::filesystem;

namespace {

const char* GENERIC_FAILURE = "An unexpected server error occurred. Please try again.";

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool starts_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// The web UI loads only its own scripts, styles and images (its components set inline
// styles), and no page may frame it: a framed "Remove" button could be clicked through
// a decoy. Every answer carries these, API answers included.
const HeaderList SECURITY_HEADERS = {
    {"Content-Security-Policy",
     "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; object-src 'none'; "
     "base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
    {"X-Frame-Options", "DENY"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
};

// A browser names where a request comes from: "same-origin" for the web UI itself (and
// the desktop window), "none" for an address typed or a bookmark. "same-site" and
// "cross-site" are pages of other origins, whose <img>, <form> and fetch requests reach
// this server with the photographer's rights. Clients that send no fetch metadata are
// not browsers and pass.
bool from_another_origin(const Request& request) {
    std::string site = lower(request.header("Sec-Fetch-Site"));
    return site == "cross-site" || site == "same-site";
}

std::optional<Response> index_page(const fs::path& dist_dir) {
    std::error_code error;
    fs::path index = dist_dir / "index.html";
    if (!fs::is_regular_file(index, error)) return std::nullopt;
    auto page = file_response(index);
    if (page) page->content_type = "text/html; charset=utf-8";
    return page;
}

std::string reason_phrase(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 416: return "Range Not Satisfiable";
        case 422: return "Unprocessable Entity";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

std::string type_name(const std::type_info& type) { return boost::core::demangle(type.name()); }

// Writes one error-level record of the logging facility (standard error).
void log_error(const std::string& text) {
    std::string record = "ERROR: " + text + "\n";
    std::fwrite(record.data(), 1, record.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

Response answer_unhandled(std::exception_ptr failure) {
    std::string message;
    std::string trace;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        message = error.what();
        trace = type_name(typeid(error)) + ": " + message;
    } catch (...) {
        trace = "unknown failure";
    }
    log_error("Unhandled server exception:\n" + trace);
    std::string folded = lower(message);
    if (folded.find("traceback") != std::string::npos || folded.find("line") != std::string::npos ||
        message.empty())
        message = GENERIC_FAILURE;
    return Response::error(500, json::Value(message));
}

std::vector<std::string> allowed_origins_from_environment() {
    const char* setting = std::getenv("ORVANE_ALLOWED_ORIGINS");
    if (!setting) return {"http://127.0.0.1:8010"};
    std::vector<std::string> origins;
    std::stringstream list(setting);
    std::string origin;
    while (std::getline(list, origin, ',')) {
        std::string_view trimmed = json::trim(origin);
        if (!trimmed.empty()) origins.emplace_back(trimmed);
    }
    return origins;
}

namespace {

// Heavy requests take at most the server's threads but one, so a light request always
// finds one.
std::size_t heavy_bound(const ConnectionLimits& limits) {
    return std::max<std::size_t>(1, std::min(limits.heavy_requests, limits.workers > 1 ? limits.workers - 1 : 1));
}

}  // namespace

App::App(AppOptions options, Router routes)
    : options_(std::move(options)), routes_(std::move(routes)), heavy_(heavy_bound(options_.connections)) {
    std::error_code error;
    if (fs::is_directory(options_.dist_dir, error)) static_files_.emplace(options_.dist_dir);
}

App::~App() { stop(); }

Response App::handle(const Request& request) const { return secured(answer_admitted(request)); }

Response App::secured(Response answer) {
    for (const auto& [name, value] : SECURITY_HEADERS) answer.set_header(name, value);
    return answer;
}

bool App::granted(const Request& request) const {
    std::string origin = request.header("Origin");
    return !origin.empty() && std::find(options_.allowed_origins.begin(), options_.allowed_origins.end(), origin) !=
                                  options_.allowed_origins.end();
}

std::optional<Response> App::refusal(const Request& request) const {
    // Only the server's own name is answered: a page elsewhere that rebinds its DNS
    // name to the loopback address cannot reach the API.
    if (std::find(own_hosts_.begin(), own_hosts_.end(), lower(request.header("Host"))) == own_hosts_.end())
        return Response::error(403, "Host not allowed");
    // Origins granted cross-origin access are trusted to send requests as well.
    if (from_another_origin(request) && !granted(request))
        return Response::error(403, "Requests from other web sites are not accepted");
    return std::nullopt;
}

Response App::answer_admitted(const Request& request) const {
    if (auto refused = refusal(request)) return *refused;
    std::string origin = request.header("Origin");
    bool grant = granted(request);
    std::string preflight_method = request.header("Access-Control-Request-Method");
    if (request.method == "OPTIONS" && !origin.empty() && !preflight_method.empty()) {
        if (!grant) return Response::error(400, "Disallowed CORS origin");
        Response answer{200, "text/plain; charset=utf-8", "OK", {}};
        answer.set_header("Access-Control-Allow-Origin", origin);
        answer.set_header("Access-Control-Allow-Credentials", "true");
        answer.set_header("Access-Control-Allow-Methods", "DELETE, GET, HEAD, OPTIONS, PATCH, POST, PUT");
        std::string asked_headers = request.header("Access-Control-Request-Headers");
        if (!asked_headers.empty()) answer.set_header("Access-Control-Allow-Headers", asked_headers);
        answer.set_header("Access-Control-Max-Age", "600");
        answer.set_header("Vary", "Origin");
        return answer;
    }

    Response answer = dispatch(request);
    if (grant) {
        answer.set_header("Access-Control-Allow-Origin", origin);
        answer.set_header("Access-Control-Allow-Credentials", "true");
        answer.set_header("Vary", "Origin");
    }
    return answer;
}

Response App::dispatch(const Request& request) const {
    try {
        return route(request);
    } catch (const HttpError& error) {
        // Client-side routes of the web UI load the web UI.
        if (error.status == 404 && !starts_with(request.path, "/api/")) {
            if (auto page = index_page(options_.dist_dir)) return *page;
        }
        json::Value detail = error.detail.is_null() ? json::Value(reason_phrase(error.status)) : error.detail;
        HeaderList headers(error.headers.begin(), error.headers.end());
        return Response::error(error.status, detail, std::move(headers));
    } catch (const RequestValidationFailure& failure) {
        return Response::json(json::Object{{"detail", failure.problems}}, 422);
    } catch (...) {
        return answer_unhandled(std::current_exception());
    }
}

Response App::route(const Request& request) const {
    std::vector<std::string> methods_of_path;
    for (const Route& candidate : routes_.routes()) {
        if (candidate.path != request.path) continue;
        if (candidate.method == request.method) {
            HeavyRequests::Slot slot = candidate.heavy ? admit_heavy() : HeavyRequests::Slot();
            return candidate.handler(request);
        }
        methods_of_path.push_back(candidate.method);
    }
    if (request.method == "GET" && request.path == "/") {
        if (auto page = index_page(options_.dist_dir)) return *page;
        return Response::html(setup_page());
    }
    if (static_files_ && (request.method == "GET" || request.method == "HEAD")) {
        if (auto file = static_files_->serve(request.path)) return *file;
        throw HttpError(404, json::Value(nullptr));
    }
    // A path no route serves is unknown under /api/ whatever the method.
    if (methods_of_path.empty() && starts_with(request.path, "/api/")) throw HttpError(404, json::Value(nullptr));
    if (!methods_of_path.empty() || static_files_) {
        std::string allow;
        for (const auto& method : methods_of_path) allow += (allow.empty() ? "" : ", ") + method;
        if (methods_of_path.empty()) allow = "GET, HEAD";
        throw HttpError(405, json::Value(nullptr), {{"Allow", allow}});
    }
    throw HttpError(404, json::Value(nullptr));
}

// A heavy request past the bound is refused before it takes its thread for long: the
// client tries again once the decodes under way have made room.
HeavyRequests::Slot App::admit_heavy() const {
    HeavyRequests::Slot slot = heavy_.try_enter();
    if (!slot)
        throw HttpError(503, json::Value("The server is busy decoding other photos; try again in a moment."),
                        {{"Retry-After", "1"}});
    return slot;
}

// The answer goes out as it is: compressing for a client on the same machine costs far
// more than it saves (cpp-httplib would use Brotli at its slowest setting, 10 s for a
// large project).
// A connection whose request body was left unread must end after the answer: the body
// would otherwise be read as the next request. cpp-httplib 0.11 keeps a connection open
// whatever the answer's headers say, but ends it when the body's provider answers false,
// which it does once the last byte is written.
void App::send(httplib::Response& out, Response answer, bool end_connection) const {
    std::string type = answer.content_type.empty() ? "text/plain" : answer.content_type;
    if (answer.stream) return stream_answer(out, type, std::move(answer.stream), stopping_);
    if (end_connection) out.set_header("Connection", "close");
    if (answer.body.empty()) {  // only answers that keep their connection have no body
        out.set_content("", type);
        return;
    }
    auto body = std::make_shared<std::string>(std::move(answer.body));
    out.set_content_provider(
        body->size(), type,
        [body, end_connection](size_t offset, size_t length, httplib::DataSink& sink) {
            size_t part = std::min(length, body->size() - offset);
            return sink.write(body->data() + offset, part) && !(end_connection && offset + part == body->size());
        });
}

void App::accept_hosts_of(const std::string& host, int port) {
    own_hosts_ = {lower(host + ":" + std::to_string(port)), "localhost:" + std::to_string(port)};
}

void App::install_handler() {
    server_ = std::make_unique<ConnectionServer>(options_.connections);
    server_->set_socket_options([this](int socket) {
        platform::reuse_address(socket);
        listening_socket_ = socket;
    });
    server_->set_payload_max_length(std::max(MAX_PAYLOAD_BYTES, MAX_BODY_BYTES));
    // cpp-httplib calls its logger once an answer has been written.
    if (options_.after_answer)
        server_->set_logger([hook = options_.after_answer](const httplib::Request&, const httplib::Response&) { hook(); });
    // Requests cpp-httplib refuses itself (a malformed request line or Range header, an
    // overlong path) get the error answer and the security headers too.
    // cpp-httplib calls this for every failure status; answers of our own are already whole.
    server_->set_error_handler([](const httplib::Request&, httplib::Response& out) {
        if (out.has_header("X-Frame-Options")) return;
        Response answer = secured(Response::error(out.status, json::Value(reason_phrase(out.status))));
        for (const auto& [name, value] : answer.headers) out.set_header(name, value);
        out.set_content(answer.body, answer.content_type);
    });
    // Every path of every method goes to our own routing; cpp-httplib only carries bytes.
    httplib::Server::Handler forward = [this](const httplib::Request& in, httplib::Response& out) {
        Request request = request_of(in);
        request.body = in.body;
        answer(in, request, out, false);
    };
    // Methods that carry a body are read only once the request is known to be answered
    // and to hold JSON, the only bodies the API takes, and only up to the payload limit:
    // a page elsewhere cannot make the server hold hundreds of megabytes it would refuse.
    httplib::Server::HandlerWithContentReader forward_with_body =
        [this](const httplib::Request& in, httplib::Response& out, const httplib::ContentReader& read) {
            Request request = request_of(in);
            bool announced = announced_length(in) > 0 || in.has_header("Transfer-Encoding");
            if (announced && !refusal(request) && is_json_content_type(request.header("Content-Type")))
                return answer_with_body(in, request, out, read);
            answer(in, request, out, announced);  // an unread body ends its connection
        };
    const std::string every_path = ".*";
    server_->Get(every_path, forward);
    server_->Options(every_path, forward);
    server_->Post(every_path, forward_with_body);
    server_->Put(every_path, forward_with_body);
    server_->Patch(every_path, forward_with_body);
    server_->Delete(every_path, forward_with_body);
}

// The body length a request announces; 0 when it announces none (a chunked body).
unsigned long long App::announced_length(const httplib::Request& in) {
    std::string text = in.get_header_value("Content-Length");
    unsigned long long length = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), length);
    return failure == std::errc::result_out_of_range ? ~0ull : length;
}

Request App::request_of(const httplib::Request& in) {
    Request request;
    request.method = in.method;
    request.path = in.path;
    request.headers.assign(in.headers.begin(), in.headers.end());
    request.query.assign(in.params.begin(), in.params.end());
    return request;
}

bool App::read_body(const httplib::ContentReader& read, std::string& body, size_t limit) {
    return read([&](const char* data, size_t length) {
        if (body.size() + length > limit) return false;
        body.append(data, length);
        return true;
    });
}

size_t App::body_limit_of(const Request& request) const {
    for (const Route& route : routes_.routes())
        if (route.path == request.path && route.method == request.method) return route.body_limit;
    return MAX_BODY_BYTES;
}

void App::answer_with_body(const httplib::Request& in, Request& request, httplib::Response& out,
                           const httplib::ContentReader& read) const {
    size_t limit = body_limit_of(request);
    unsigned long long announced = announced_length(in);
    if (announced > limit) return write(out, secured(payload_refusal(limit)), true);
    std::unique_lock<std::mutex> one_at_a_time;
    if (limit > MAX_BODY_BYTES && (announced > MAX_BODY_BYTES || announced == 0))
        one_at_a_time = std::unique_lock(large_bodies_);
    if (!read_body(read, request.body, limit)) return write(out, secured(payload_refusal(limit)), true);
    answer(in, request, out, false);
}

Response App::payload_refusal(size_t limit) {
    return Response::error(
        413, json::Value("The request body is larger than the " + std::to_string(limit >> 20) + " MiB this server accepts."));
}

void App::answer(const httplib::Request& in, const Request& request, httplib::Response& out,
                 bool end_connection) const {
    // cpp-httplib would cut a Range out of any answer, whatever its status, and does not
    // check it against the answer's length (a range past the end gives a wrapped length).
    // Ranges are not offered: every answer is whole.
    const_cast<httplib::Request&>(in).ranges.clear();
    out.set_header("Accept-Ranges", "none");
    write(out, handle(request), end_connection);
}

void App::write(httplib::Response& out, Response answer, bool end_connection) const {
    out.status = answer.status;
    for (const auto& [name, value] : answer.headers) out.set_header(name, value);
    send(out, std::move(answer), end_connection);
}

// cpp-httplib listens with a queue of 5 pending connections, so a web page opening
// dozens of thumbnail requests at once would see connections dropped and retried
// seconds later. Listening again on the bound socket lengthens the queue.
void App::lengthen_accept_queue() {
    if (listening_socket_ >= 0) platform::listen_again(listening_socket_, 1024);
}

bool App::listen(const std::string& host, int port) {
    install_handler();
    accept_hosts_of(host, port);
    if (!server_->bind_to_port(host, port)) return false;
    lengthen_accept_queue();
    return server_->listen_after_bind();
}

int App::listen_in_background(const std::string& host) {
    install_handler();
    int port = server_->bind_to_any_port(host);
    if (port < 0) return -1;
    lengthen_accept_queue();
    accept_hosts_of(host, port);
    server_thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port;
}

void App::stop() {
    if (!server_) return;
    stopping_ = true;  // streamed answers end within a moment
    server_->stop();
    if (server_thread_.joinable()) server_thread_.join();
    server_->finish();
}

}  // namespace orvane::http
