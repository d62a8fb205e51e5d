#pragma once
// One client connection as cpp-httplib's stream, with a deadline for each request: its
// bytes must all arrive within a while of its first, and its answer must be taken within
// a while of its first byte written. A client that sends or reads one byte every few
// seconds passes every per-call time-out but cannot hold a server thread past these.
#include "http/connection_limits.hpp"

#include <httplib.h>

#include <array>
#include <chrono>
#include <optional>

namespace orvane::http {

class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int socket, const ConnectionLimits& limits);
    ~ConnectionStream() override;  // ends the connection
    ConnectionStream(const ConnectionStream&) = delete;
    ConnectionStream& operator=(const ConnectionStream&) = delete;

    // Starts the clocks of the next request, whose first byte has arrived.
    void start_request();
    // Whether a deadline cut the last request short: the connection must end.
    bool overran() const { return overran_; }
    // Whether bytes of a next request were read with the last one.
    bool holds_unread() const { return begin_ < end_; }
    size_t requests_left;

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* data, size_t size) override;
    ssize_t write(const char* data, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return socket_t(socket_); }

private:
    using Clock = std::chrono::steady_clock;
    // Waits for the socket to be ready for events, at most a silence and until the deadline.
    bool ready(bool for_writing, Clock::time_point deadline) const;

    int socket_;
    ConnectionLimits limits_;
    Clock::time_point read_by_;
    std::optional<Clock::time_point> write_by_;  // set by the answer's first byte
    mutable bool overran_ = false;
    std::array<char, 4096> buffer_{};  // the request line and headers are read a byte at a time
    size_t begin_ = 0;
    size_t end_ = 0;
};

}  // namespace orvane::http
