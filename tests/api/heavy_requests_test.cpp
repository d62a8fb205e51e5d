// Requests of routes that decode photos hold their server thread while they wait for the
// decode. Only a bounded number are served at once, the rest are refused with 503 and a
// Retry-After, so a crowd of them never leaves a light request without a thread.
#include "api/router.hpp"
#include "support/raw_connection.hpp"
#include "support/test_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace orvane {
namespace {
using testing::RawConnection;
using testing::TestServer;
using namespace std::chrono_literals;

// Decodes that do not end until the test lets them, and what the crowd's clients received.
class HeldDecodes {
public:
    http::Response decode() {
        std::unique_lock guard(lock_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(guard, [&] { return released_; });
        return http::Response::json(json::Value("decoded"));
    }

    void received(const std::string& head) {
        std::lock_guard guard(lock_);
        heads_.push_back(head);
        changed_.notify_all();
    }

    // Waits (at most a minute, so that a fault fails the test instead of hanging it) until
    // `entered` decodes are held and `answered` clients have their answer.
    bool reach(int entered, size_t answered) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 60s, [&] { return entered_ == entered && heads_.size() == answered; });
    }

    void release() {
        std::lock_guard guard(lock_);
        released_ = true;
        changed_.notify_all();
    }

    int entered() {
        std::lock_guard guard(lock_);
        return entered_;
    }
    std::vector<std::string> heads() {
        std::lock_guard guard(lock_);
        return heads_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int entered_ = 0;
    bool released_ = false;
    std::vector<std::string> heads_;
};

http::Router crowd_routes(HeldDecodes& held) {
    http::Router api("/api");
    api.heavy_get("/decode", [&held](const http::Request&) { return held.decode(); });
    api.get("/ping", [](const http::Request&) { return http::Response::json(json::Value("pong")); });
    return api;
}

std::string request_of(const std::string& path, int port) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

TEST(HeavyRequests, ALightRequestIsAnsweredWhileACrowdOfHeavyOnesIsHeld) {
    constexpr int HEAVY_AT_ONCE = 4;
    constexpr int CROWD = 20;  // more than the server's threads
    http::AppOptions options{{}, {"http://127.0.0.1:8010"}};
    options.connections.workers = 8;
    options.connections.heavy_requests = HEAVY_AT_ONCE;
    HeldDecodes held;
    TestServer server(std::make_unique<http::App>(options, crowd_routes(held)));

    std::vector<std::jthread> crowd;
    for (int i = 0; i < CROWD; ++i)
        crowd.emplace_back([&, port = server.port()] {
            RawConnection connection(port);
            connection.write(request_of("/api/decode", port));
            held.received(connection.read_head());
        });
    // The bound's worth are decoding; every other one has been refused.
    ASSERT_TRUE(held.reach(HEAVY_AT_ONCE, CROWD - HEAVY_AT_ONCE))
        << held.entered() << " decoding, " << held.heads().size() << " answered";

    auto light = server.get("/api/ping");
    EXPECT_EQ(light.status, 200);
    EXPECT_EQ(light.body, "\"pong\"");
    // Answered while the crowd was still held.
    EXPECT_EQ(held.entered(), HEAVY_AT_ONCE);
    EXPECT_EQ(held.heads().size(), size_t(CROWD - HEAVY_AT_ONCE));
    for (const std::string& head : held.heads()) {
        EXPECT_THAT(head, ::testing::StartsWith("HTTP/1.1 503"));
        EXPECT_THAT(head, ::testing::HasSubstr("Retry-After: 1\r\n"));
    }

    held.release();
    crowd.clear();  // joins
    std::vector<std::string> heads = held.heads();
    ASSERT_EQ(heads.size(), size_t(CROWD));
    for (size_t i = CROWD - HEAVY_AT_ONCE; i < heads.size(); ++i)
        EXPECT_THAT(heads[i], ::testing::StartsWith("HTTP/1.1 200"));
    // The places are given back: heavy requests are served again.
    for (int i = 0; i < HEAVY_AT_ONCE + 1; ++i) EXPECT_EQ(server.get("/api/decode").body, "\"decoded\"");
}

// The routes that decode photos are the heavy ones; marks, settings and the rest are not.
TEST(HeavyRequests, TheRoutesThatDecodePhotosAreTheHeavyOnes) {
    std::set<std::string> heavy;
    http::Router routes = api::api_router();
    for (const http::Route& route : routes.routes())
        if (route.heavy) heavy.insert(route.method + " " + route.path);
    EXPECT_EQ(heavy, (std::set<std::string>{"GET /api/photos/thumbnail", "GET /api/photos/full-view",
                                             "GET /api/photos/tile", "GET /api/analysis/faces"}));
}

}  // namespace
}  // namespace orvane
