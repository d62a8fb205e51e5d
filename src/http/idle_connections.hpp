#pragma once
// The connections waiting for their next request, watched by one thread instead of a
// server thread each: thousands of idle keep-alive connections cost a file descriptor
// each and no thread. A connection whose next request begins is handed on; one that
// stays silent past its patience is ended.
#include "http/connection_stream.hpp"
#include "platform/sockets.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace orvane::http {

class IdleConnections {
public:
    using Connection = std::shared_ptr<ConnectionStream>;
    using Ready = std::function<void(Connection)>;

    IdleConnections(std::chrono::milliseconds patience, Ready ready);
    ~IdleConnections();
    IdleConnections(const IdleConnections&) = delete;
    IdleConnections& operator=(const IdleConnections&) = delete;

    // Once stopped, a connection added is ended at once.
    void add(Connection connection);
    // Ends every waiting connection; no connection is handed on after this returns.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        Connection connection;
        Clock::time_point until;
    };
    void run();
    void end_overdue();

    std::chrono::milliseconds patience_;
    Ready ready_;
    platform::SocketWatcher watcher_;
    std::mutex mutex_;
    std::map<int, Waiting> waiting_;  // by socket
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace orvane::http
