#pragma once
// The connections waiting for their next request, watched by one thread instead of a
// server thread each: thousands of idle keep-alive connections cost a file descriptor
// each and no thread. The head of a connection's next request is gathered here as it
// arrives, and the connection handed on once the head is whole; one that stays silent
// past its patience, or whose head takes longer than its deadline, is ended.
#include "http/connection_stream.hpp"
#include "platform/sockets.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace orvane::http {

class IdleConnections {
public:
    using Connection = std::shared_ptr<ConnectionStream>;
    using Ready = std::function<void(Connection)>;

    IdleConnections(std::chrono::milliseconds patience, std::chrono::milliseconds head_deadline, Ready ready);
    ~IdleConnections();
    IdleConnections(const IdleConnections&) = delete;
    IdleConnections& operator=(const IdleConnections&) = delete;

    // Once stopped, a connection added is ended at once. A connection already holding a
    // whole head is handed on at once.
    void add(Connection connection);
    // Ends the connection from `client` that has waited longest; false when none waits.
    bool end_longest_waiting(const std::string& client);
    // Ends every waiting connection; no connection is handed on after this returns.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        Connection connection;
        Clock::time_point until;
        Clock::time_point since;
    };
    void run();
    // Takes what has arrived on a connection; answers it when it is to be handed on.
    std::optional<Connection> take_arrived(int socket);
    void end_overdue();

    std::chrono::milliseconds patience_;
    std::chrono::milliseconds head_deadline_;
    Ready ready_;
    std::mutex mutex_;
    std::map<int, Waiting> waiting_;  // by socket
    bool stopped_ = false;
    platform::SocketWatcher watcher_;
    std::thread thread_;
};

}  // namespace orvane::http
