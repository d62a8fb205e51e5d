#pragma once
// cpp-httplib's server with the connection handling of this program: a connection
// between requests waits in IdleConnections, not on a server thread, and each request is
// read and answered through a ConnectionStream with its deadlines. cpp-httplib 0.11
// serves each connection on one thread until it closes, its read time-out applies to
// each read alone, and it gives no access to the accepted sockets but through the
// connection handler that this class replaces; the requests themselves are still parsed
// and routed by cpp-httplib. Each client address may hold a bounded number of
// connections, so that no client uses up the process's file descriptors.
#include "http/connection_stream.hpp"
#include "http/idle_connections.hpp"

#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orvane::http {

// How many connections each client address holds open.
class ClientCounts {
public:
    // Counts one more; answers how many the client holds now.
    size_t add(const std::string& client);
    void remove(const std::string& client);

private:
    std::mutex mutex_;
    std::map<std::string, size_t> open_;
};

class ConnectionServer : public httplib::Server {
public:
    explicit ConnectionServer(ConnectionLimits limits);
    ~ConnectionServer() override;

    // Ends the waiting connections and lets the requests being served finish; to be
    // called once the server has stopped listening.
    void finish();

private:
    // Called by cpp-httplib for each accepted socket, on the accepting thread.
    bool process_and_close_socket(socket_t socket) override;
    void serve(IdleConnections::Connection connection);
    // Whether the client's newest connection may stay open: over its limit, the one of
    // its connections that has waited longest for a next request is ended to make room.
    bool make_room(const std::string& client, size_t held);

    ConnectionLimits limits_;
    std::shared_ptr<ClientCounts> counts_ = std::make_shared<ClientCounts>();
    httplib::ThreadPool workers_;
    IdleConnections idle_;
    bool finished_ = false;
};

}  // namespace orvane::http
