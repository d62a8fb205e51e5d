#pragma once
// cpp-httplib's server with the connection handling of this program: a connection
// between requests waits in IdleConnections, not on a server thread, and each request is
// read and answered through a ConnectionStream with its deadlines. cpp-httplib 0.11
// serves each connection on one thread until it closes, its read time-out applies to
// each read alone, and it gives no access to the accepted sockets but through the
// connection handler that this class replaces; the requests themselves are still parsed
// and routed by cpp-httplib.
#include "http/connection_stream.hpp"
#include "http/idle_connections.hpp"

#include <httplib.h>

namespace orvane::http {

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

    ConnectionLimits limits_;
    httplib::ThreadPool workers_;
    IdleConnections idle_;
    bool finished_ = false;
};

}  // namespace orvane::http
