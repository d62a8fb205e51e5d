#include "http/connection_stream.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace orvane::http {
namespace {

using GetName = int (*)(int, sockaddr*, socklen_t*);

void address_of(int socket, GetName get_name, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (get_name(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// Past this, a head is handed on unfinished, for cpp-httplib to refuse.
constexpr size_t MOST_HEAD_BYTES = size_t{64} << 10;
// One receive takes at most this much.
constexpr size_t RECEIVE_STEP = 4096;

}  // namespace

ConnectionStream::ConnectionStream(int socket, const ConnectionLimits& limits, Ended ended)
    : requests_left(limits.requests_per_connection), socket_(socket), limits_(limits), ended_(std::move(ended)) {
    int on = 1;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int port = 0;
    address_of(socket_, ::getpeername, client_, port);
    start_request();
}

ConnectionStream::~ConnectionStream() {
    finish_answer();
    ::shutdown(socket_, SHUT_RDWR);
    ::close(socket_);
    if (ended_) ended_(client_);
}

void ConnectionStream::start_request() {
    read_by_ = Clock::now() + limits_.request_deadline;
    write_by_.reset();
    answer_begun_ = false;
}

bool ConnectionStream::holds_whole_head() const {
    std::string_view unread = std::string_view(buffer_).substr(begin_);
    return unread.find("\r\n\r\n") != std::string_view::npos || unread.find("\n\n") != std::string_view::npos ||
           unread.size() > MOST_HEAD_BYTES;
}

ssize_t ConnectionStream::receive(int flags) {
    if (begin_ == buffer_.size()) {
        buffer_.clear();
        begin_ = 0;
    }
    size_t kept = buffer_.size();
    buffer_.resize(kept + RECEIVE_STEP);
    ssize_t got;
    do got = ::recv(socket_, buffer_.data() + kept, RECEIVE_STEP, flags);
    while (got < 0 && errno == EINTR);
    buffer_.resize(kept + size_t(std::max<ssize_t>(got, 0)));
    return got;
}

bool ConnectionStream::take_arrived() {
    ssize_t got = receive(MSG_DONTWAIT);
    return got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

bool ConnectionStream::ready(short events, Clock::time_point deadline) const {
    for (;;) {
        auto now = Clock::now();
        if (now >= deadline) {
            overran_ = true;
            return false;
        }
        auto wait = std::min<Clock::duration>(limits_.silence, deadline - now);
        pollfd watched{socket_, events, 0};
        int got = ::poll(&watched, 1, int(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
        if (got > 0) return true;
        if (got == 0 && wait == limits_.silence) return false;  // silent too long
        if (got < 0 && errno != EINTR) return false;
    }
}

bool ConnectionStream::is_readable() const { return holds_unread() || ready(POLLIN, read_by_); }

bool ConnectionStream::is_writable() const {
    return ready(POLLOUT, write_by_.value_or(Clock::now() + limits_.answer_deadline));
}

ssize_t ConnectionStream::read(char* data, size_t size) {
    if (!finish_answer()) return -1;  // an interim answer ("100 Continue") goes before the body is read
    if (!holds_unread()) {
        if (!is_readable()) return -1;
        ssize_t got = receive(0);
        if (got <= 0) return got;
    }
    size_t part = std::min(size, buffer_.size() - begin_);
    std::memcpy(data, buffer_.data() + begin_, part);
    begin_ += part;
    return ssize_t(part);
}

// cpp-httplib writes an answer's head in one call and its body in others: the head is
// held and goes out with the body's first part.
ssize_t ConnectionStream::write(const char* data, size_t size) {
    if (!write_by_) write_by_ = Clock::now() + limits_.answer_deadline;
    if (!answer_begun_) {
        answer_begun_ = true;
        held_.assign(data, size);
        return ssize_t(size);
    }
    return send_held_with(data, size);
}

ssize_t ConnectionStream::send_held_with(const char* data, size_t size) {
    for (;;) {
        if (!is_writable()) return -1;
        iovec parts[2] = {{held_.data(), held_.size()}, {const_cast<char*>(data), size}};
        msghdr message{};
        message.msg_iov = held_.empty() ? parts + 1 : parts;
        message.msg_iovlen = held_.empty() ? 1 : 2;
        ssize_t sent;
        do sent = ::sendmsg(socket_, &message, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        if (sent < 0) return sent;
        size_t of_held = std::min(held_.size(), size_t(sent));
        held_.erase(0, of_held);
        if (held_.empty()) return sent - ssize_t(of_held);
    }
}

bool ConnectionStream::finish_answer() {
    while (!held_.empty())
        if (send_held_with(nullptr, 0) < 0) {
            held_.clear();
            return false;
        }
    return true;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    address_of(socket_, ::getpeername, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    address_of(socket_, ::getsockname, ip, port);
}

}  // namespace orvane::http
