#include "http/connection_stream.hpp"

#include "platform/sockets.hpp"

#include <algorithm>
#include <cstring>

namespace orvane::http {
namespace {

}  // namespace

ConnectionStream::ConnectionStream(int socket, const ConnectionLimits& limits)
    : requests_left(limits.requests_per_connection), socket_(socket), limits_(limits) {
    start_request();
}

ConnectionStream::~ConnectionStream() {
    platform::close_socket(socket_);
}

void ConnectionStream::start_request() {
    read_by_ = Clock::now() + limits_.request_deadline;
    write_by_.reset();
}

bool ConnectionStream::ready(bool for_writing, Clock::time_point deadline) const {
    for (;;) {
        auto now = Clock::now();
        if (now >= deadline) {
            overran_ = true;
            return false;
        }
        auto wait = std::min<Clock::duration>(limits_.silence, deadline - now);
        int got = platform::wait_for_socket(socket_, for_writing, std::chrono::ceil<std::chrono::milliseconds>(wait));
        if (got > 0) return true;
        if (got == 0 && wait == limits_.silence) return false;  // silent too long
        if (got < 0) return false;
    }
}

bool ConnectionStream::is_readable() const { return holds_unread() || ready(false, read_by_); }

bool ConnectionStream::is_writable() const {
    return ready(true, write_by_.value_or(Clock::now() + limits_.answer_deadline));
}

ssize_t ConnectionStream::read(char* data, size_t size) {
    if (!holds_unread()) {
        if (!is_readable()) return -1;
        ssize_t got = platform::receive_from_socket(socket_, buffer_.data(), buffer_.size());
        if (got <= 0) return got;
        begin_ = 0;
        end_ = size_t(got);
    }
    size_t part = std::min(size, end_ - begin_);
    std::memcpy(data, buffer_.data() + begin_, part);
    begin_ += part;
    return ssize_t(part);
}

ssize_t ConnectionStream::write(const char* data, size_t size) {
    if (!write_by_) write_by_ = Clock::now() + limits_.answer_deadline;
    if (!is_writable()) return -1;
    return platform::send_to_socket(socket_, data, size);
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    platform::peer_address(socket_, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    platform::local_address(socket_, ip, port);
}

}  // namespace orvane::http
