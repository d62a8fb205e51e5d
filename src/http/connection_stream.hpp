#pragma once
// One client connection as cpp-httplib's stream, with a deadline for each request: its
// bytes must all arrive within a while of its first, and its answer must be taken within
// a while of its first byte written. A client that sends or reads one byte every few
// seconds passes every per-call time-out but cannot hold a server thread past these.
//
// A request's head is gathered before a server thread takes the connection (see
// IdleConnections), so a client trickling its headers holds no thread at all. An answer's
// head is held back until its body's first part and both go out in one send; the socket
// sends at once (no Nagle wait), so a small answer on a kept-alive connection never waits
// for the client's delayed acknowledgement.
#include "http/connection_limits.hpp"

#include <httplib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace orvane::http {

class ConnectionStream : public httplib::Stream {
public:
    using Ended = std::function<void(const std::string& client)>;
    // `ended` is called once the connection has ended, with its client's address.
    ConnectionStream(socket_t socket, const ConnectionLimits& limits, Ended ended = {});
    ~ConnectionStream() override;  // ends the connection
    ConnectionStream(const ConnectionStream&) = delete;
    ConnectionStream& operator=(const ConnectionStream&) = delete;

    // Starts the clocks of the next request, whose first byte has arrived.
    void start_request();
    // Whether a deadline cut the last request short: the connection must end.
    bool overran() const { return overran_; }
    // Whether bytes of a next request were read with the last one.
    bool holds_unread() const { return begin_ < buffer_.size(); }
    // Whether the bytes read hold a request's whole head, or more than any head may be
    // (which cpp-httplib then refuses).
    bool holds_whole_head() const;
    // Reads what has arrived without waiting; false once the client has ended the
    // connection or it failed.
    bool take_arrived();
    // Sends what is held back of the answer.
    bool finish_answer();
    // The address the connection comes from.
    const std::string& client() const { return client_; }
    size_t requests_left;

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* data, size_t size) override;
    ssize_t write(const char* data, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return socket_; }

private:
    using Clock = std::chrono::steady_clock;
    // Waits for the socket to be ready for events, at most a silence and until the deadline.
    bool ready(bool for_writing, Clock::time_point deadline) const;
    // Appends what one receive gives to the buffer, waiting for it or taking only what
    // has arrived.
    ssize_t receive(bool waiting);
    // Sends the held head, and then `data`; answers how much of `data` went.
    ssize_t send_held_with(const char* data, size_t size);

    socket_t socket_;
    std::string client_;
    ConnectionLimits limits_;
    Ended ended_;
    Clock::time_point read_by_;
    std::optional<Clock::time_point> write_by_;  // set by the answer's first byte
    mutable bool overran_ = false;
    std::string buffer_;  // bytes read and not yet taken, from begin_
    size_t begin_ = 0;
    std::string held_;         // the answer's head, until its body follows
    bool answer_begun_ = false;
};

}  // namespace orvane::http
