/*
 * Receives, sends and polls on single sockets, retrying when a signal interrupts, and watches many
 * sockets through epoll. SocketWatcher's State owns the epoll set and an eventfd registered in it;
 * wake() writes to the eventfd so that a wait() in another thread returns. The watched sockets
 * themselves stay the caller's to close.
 */
#include "platform/sockets.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace orvane::platform {

int wait_for_socket(int socket, bool for_writing, std::chrono::milliseconds wait) {
    pollfd watched{socket, short(for_writing ? POLLOUT : POLLIN), 0};
    for (;;) {
        int got = ::poll(&watched, 1, int(wait.count()));
        // An error or hang-up also counts as ready, and the next receive or send then reports it.
        if (got >= 0) return got > 0 ? 1 : 0;
        if (errno != EINTR) return -1;
    }
}

long receive_from_socket(int socket, char* data, std::size_t size) {
    ssize_t got;
    do got = ::recv(socket, data, size, 0);
    while (got < 0 && errno == EINTR);
    // 0 means the other side has finished sending, -1 a failure.
    return long(got);
}

long receive_arrived(int socket, char* data, std::size_t size) {
    ssize_t got;
    // MSG_DONTWAIT holds for this call only and leaves the socket's own blocking mode alone.
    do got = ::recv(socket, data, size, MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return NOTHING_ARRIVED;
    return long(got);
}

long send_both(int socket, const char* first, std::size_t first_size, const char* second, std::size_t second_size) {
    iovec parts[2] = {{const_cast<char*>(first), first_size}, {const_cast<char*>(second), second_size}};
    msghdr message{};
    // An empty first part is skipped, so `second` goes out alone.
    message.msg_iov = first_size == 0 ? parts + 1 : parts;
    message.msg_iovlen = first_size == 0 ? 1 : 2;
    ssize_t sent;
    // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which by default
    // ends the process.
    do sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    // May be less than both sizes together: of 200 and 1000 bytes, an answer of 700 means 500 of
    // `second` went out.
    return long(sent);
}

void send_without_delay(int socket) {
    int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The shutdown ends the connection even where another descriptor still refers to it, and wakes a
// thread blocked receiving on it.
void close_socket(int socket) {
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

void reuse_address(int socket) {
    int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

// On Linux, listening again on a listening socket just changes its backlog.
void listen_again(int socket, int backlog) { ::listen(socket, backlog); }

// An epoll set, and an eventfd in it that wake() writes to.
struct SocketWatcher::State {
    int poller = ::epoll_create1(EPOLL_CLOEXEC);
    // Non-blocking, so that wake() cannot hang should the counter be full.
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

SocketWatcher::SocketWatcher() : state_(new State) {
    epoll_event wake{EPOLLIN, {.fd = state_->wake}};
    ::epoll_ctl(state_->poller, EPOLL_CTL_ADD, state_->wake, &wake);
}

SocketWatcher::~SocketWatcher() {
    ::close(state_->wake);
    ::close(state_->poller);
    delete state_;
}

bool SocketWatcher::add(int socket) {
    // Level-triggered: a socket with unread data is reported by wait() again until it is read or
    // removed.
    epoll_event watched{EPOLLIN | EPOLLRDHUP, {.fd = socket}};
    return ::epoll_ctl(state_->poller, EPOLL_CTL_ADD, socket, &watched) == 0;
}

void SocketWatcher::remove(int socket) { ::epoll_ctl(state_->poller, EPOLL_CTL_DEL, socket, nullptr); }

std::vector<int> SocketWatcher::wait(std::chrono::milliseconds timeout) {
    std::array<epoll_event, 64> events;
    int count = ::epoll_wait(state_->poller, events.data(), int(events.size()), int(timeout.count()));
    std::vector<int> ready;
    // A timeout or a failure (-1) skips the loop and answers an empty list. More than 64 ready
    // sockets are spread over later calls.
    for (int i = 0; i < count; ++i)
        if (events[size_t(i)].data.fd != state_->wake) ready.push_back(events[size_t(i)].data.fd);
    return ready;
}

void SocketWatcher::wake() {
    // An eventfd takes exactly 8 bytes. wait() does not read them back, so later waits return at
    // once too.
    uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(state_->wake, &one, sizeof one);
}

}  // namespace orvane::platform
