#pragma once
// Runs an application on an ephemeral loopback port for HTTP tests, with a client.
#include "http/app.hpp"
#include "json/json.hpp"

#include <httplib.h>

#include <memory>
#include <string>
#include <vector>

namespace orvane::testing {

struct Answer {
    int status = 0;
    std::string body;
    httplib::Headers headers;

    json::Value json() const { return json::parse(body); }
    std::string header(const std::string& name) const;
};

// A client of a server on a loopback port: a new connection for each request, or with
// `kept_alive` one connection kept open between requests, as a browser keeps it.
class TestClient {
public:
    explicit TestClient(int port, bool kept_alive = false);

    Answer get(const std::string& path, const httplib::Headers& headers = {});
    Answer post(const std::string& path, const json::Value& body);
    Answer put(const std::string& path, const json::Value& body);
    // A request with every part given, for the cases the shortcuts above do not cover.
    Answer send(const std::string& method, const std::string& path, const std::string& body,
                const std::string& content_type, const httplib::Headers& headers = {});

    int port() const { return port_; }

private:
    int port_ = -1;
    httplib::Client client_;
};

class TestServer : public TestClient {
public:
    explicit TestServer(std::unique_ptr<http::App> app);
    ~TestServer();

    http::App& app() { return *app_; }

private:
    std::unique_ptr<http::App> app_;
};

// The real application (api::create_app) on an ephemeral port.
std::unique_ptr<TestServer> start_orvane();

// Empties the test executable's app-data folder (its LOCALAPPDATA/Orvane).
void clear_appdata();

// Polls GET `route`?project_dir=`project_dir` every 50 ms, for at most a minute, until the
// record's `field` has left "running"; answers the last record (a test failure when the
// job never ends).
json::Object record_when_done(TestClient& client, const std::string& route, const std::string& project_dir,
                              const std::string& field);

// The bursts the clusters route answers for the project of `project_dir`, each as its photos' keys.
using BurstGroups = std::vector<std::vector<std::string>>;
BurstGroups burst_groups(TestClient& client, const std::string& project_dir);

}  // namespace orvane::testing
