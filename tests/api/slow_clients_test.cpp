// Clients that hold connections without finishing a request: idle keep-alive connections
// and requests trickled a byte at a time. Whatever they hold, another client's request is
// answered; a head that takes too long, and connections past a client's share, are ended.
#include "support/raw_connection.hpp"
#include "support/test_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orvane {
namespace {
using testing::RawConnection;
using testing::TestServer;
using namespace std::chrono_literals;

http::Router ping_routes() {
    http::Router api("/api");
    api.get("/ping", [](const http::Request&) { return http::Response::json(json::Value("pong")); });
    return api;
}

std::string ping_request(int port) {
    return "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

using Connections = std::vector<std::unique_ptr<RawConnection>>;

// Connections that never send a byte.
void open_silent(Connections& held, int port, int count) {
    for (int i = 0; i < count; ++i) held.push_back(std::make_unique<RawConnection>(port));
}

// Connections that were answered once and stay open for a next request that never comes.
void open_kept_alive(Connections& held, int port, int count) {
    size_t first = held.size();
    for (int i = 0; i < count; ++i) {
        held.push_back(std::make_unique<RawConnection>(port));
        held.back()->write(ping_request(port));
    }
    for (size_t i = first; i < held.size(); ++i)
        ASSERT_THAT(held[i]->read_head(), ::testing::StartsWith("HTTP/1.1 200")) << "connection " << i;
}

// Connections that started a request and send one byte of a header every half second,
// each time well within the pause a request may make.
class Tricklers {
public:
    Tricklers(int port, int count) {
        if (count == 0) return;
        for (int i = 0; i < count; ++i) {
            held_.push_back(std::make_unique<RawConnection>(port));
            held_.back()->write("GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Slow: ");
        }
        thread_ = std::thread([this] {
            while (!done_) {
                for (auto& connection : held_) connection->write("a");
                std::this_thread::sleep_for(500ms);
            }
        });
    }
    ~Tricklers() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    Connections held_;
    std::atomic<bool> done_ = false;
    std::thread thread_;
};

struct Crowd {
    const char* name;
    int silent;
    int kept_alive;
    int trickling;
};

TEST(SlowClients, AnotherRequestIsAnswered) {
    http::ConnectionLimits limits;
    limits.workers = 8;
    limits.request_deadline = 2s;  // a trickled request holds a thread this long
    for (const Crowd& crowd : {Crowd{"silent", 400, 0, 0}, Crowd{"kept alive", 0, 400, 0},
                               Crowd{"trickling", 0, 0, 20}, Crowd{"all at once", 200, 200, 20}}) {
        SCOPED_TRACE(crowd.name);
        http::AppOptions options{{}, {"http://127.0.0.1:8010"}};
        options.connections = limits;
        TestServer server(std::make_unique<http::App>(options, ping_routes()));
        Connections held;
        open_silent(held, server.port(), crowd.silent);
        open_kept_alive(held, server.port(), crowd.kept_alive);
        Tricklers tricklers(server.port(), crowd.trickling);
        std::this_thread::sleep_for(200ms);  // every connection has reached the server

        RawConnection probe(server.port());  // gives up after 30 s of silence
        probe.write(ping_request(server.port()));
        EXPECT_THAT(probe.read_head(), ::testing::StartsWith("HTTP/1.1 200 OK"));
    }
}

std::unique_ptr<TestServer> ping_server(const http::ConnectionLimits& limits) {
    http::AppOptions options{{}, {"http://127.0.0.1:8010"}};
    options.connections = limits;
    return std::make_unique<TestServer>(std::make_unique<http::App>(options, ping_routes()));
}

// Many more tricklers than server threads, none of them cut short meanwhile: a head still
// arriving holds no thread, so the probe is answered while they trickle.
TEST(SlowClients, HeadsStillArrivingHoldNoServerThread) {
    http::ConnectionLimits limits;
    limits.workers = 4;
    limits.head_deadline = 60s;
    limits.request_deadline = 120s;
    auto server = ping_server(limits);
    Tricklers tricklers(server->port(), 16);
    std::this_thread::sleep_for(200ms);  // every trickler has begun its head

    RawConnection probe(server->port());  // gives up after 30 s of silence
    probe.write(ping_request(server->port()));
    EXPECT_THAT(probe.read_head(), ::testing::StartsWith("HTTP/1.1 200 OK"));
}

TEST(SlowClients, AHeadPastItsDeadlineEndsItsConnection) {
    http::ConnectionLimits limits;
    limits.head_deadline = 300ms;
    limits.request_deadline = 120s;
    auto server = ping_server(limits);
    RawConnection slow(server->port());
    slow.write("GET /api/ping HTTP/1.1\r\nX-Slow: ");
    bool ended = false;
    for (int byte = 0; byte < 100 && !ended; ++byte) {  // a byte every 100 ms, well within the pause allowed
        slow.write("a");
        ended = slow.ended_within(100ms);
    }
    EXPECT_TRUE(ended);
}

// Past a client's share of connections, its longest-waiting ones make room for new ones.
TEST(SlowClients, AClientsConnectionsPastItsShareEndTheLongestWaiting) {
    http::ConnectionLimits limits;
    limits.connections_per_client = 8;
    limits.idle = 60s;
    auto server = ping_server(limits);
    Connections held;
    open_silent(held, server->port(), 20);
    RawConnection probe(server->port());
    probe.write(ping_request(server->port()));
    ASSERT_THAT(probe.read_head(), ::testing::StartsWith("HTTP/1.1 200 OK"));
    // 20 and the probe over a share of 8: the first 13 were ended as the next ones came.
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(held[i]->ended_within(i < 13 ? 2000ms : 0ms), i < 13) << "connection " << i;
}

}  // namespace
}  // namespace orvane
