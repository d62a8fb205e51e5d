#include "platform/sockets.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>

namespace orvane::platform {
namespace {

SOCKET handle(int socket) { return SOCKET(unsigned(socket)); }

// Winsock is started once for the process, before the first socket of this layer.
void start_winsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

}  // namespace

int wait_for_socket(int socket, bool for_writing, std::chrono::milliseconds wait) {
    WSAPOLLFD watched{handle(socket), short(for_writing ? POLLWRNORM : POLLRDNORM), 0};
    int got = WSAPoll(&watched, 1, int(wait.count()));
    if (got == SOCKET_ERROR) return -1;
    return got > 0 ? 1 : 0;
}

long receive_from_socket(int socket, char* data, std::size_t size) {
    int got = ::recv(handle(socket), data, int(std::min<std::size_t>(size, 1 << 30)), 0);
    return got == SOCKET_ERROR ? -1 : long(got);
}

// Windows has no receive flag for "do not wait": a socket that polls readable holds bytes,
// or the peer's end, and its recv returns at once.
long receive_arrived(int socket, char* data, std::size_t size) {
    WSAPOLLFD watched{handle(socket), POLLRDNORM, 0};
    int ready = WSAPoll(&watched, 1, 0);
    if (ready == SOCKET_ERROR) return -1;
    if (ready == 0) return NOTHING_ARRIVED;
    return receive_from_socket(socket, data, size);
}

long send_both(int socket, const char* first, std::size_t first_size, const char* second, std::size_t second_size) {
    WSABUF parts[2] = {{ULONG(std::min<std::size_t>(first_size, 1 << 30)), const_cast<char*>(first)},
                       {ULONG(std::min<std::size_t>(second_size, 1 << 30)), const_cast<char*>(second)}};
    DWORD sent = 0;
    bool only_second = first_size == 0;
    if (::WSASend(handle(socket), only_second ? parts + 1 : parts, only_second ? 1 : 2, &sent, 0, nullptr, nullptr) != 0)
        return -1;
    return long(sent);
}

void send_without_delay(int socket) {
    BOOL on = TRUE;
    ::setsockopt(handle(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

void close_socket(int socket) {
    ::shutdown(handle(socket), SD_BOTH);
    ::closesocket(handle(socket));
}

// Windows lets a second program bind a port another has bound with SO_REUSEADDR; the
// exclusive use keeps "address already in use" for a second Orvane.
void reuse_address(int socket) {
    BOOL on = TRUE;
    ::setsockopt(handle(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
}

void listen_again(int socket, int backlog) { ::listen(handle(socket), backlog); }

// WSAPoll over the watched sockets and a datagram socket connected to itself, which
// wake() sends a byte to: a socket added is watched from the next wait on.
struct SocketWatcher::State {
    std::mutex mutex;
    std::vector<SOCKET> sockets;
    SOCKET wake = INVALID_SOCKET;
};

SocketWatcher::SocketWatcher() : state_(new State) {
    start_winsock();
    SOCKET wake = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ::bind(wake, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(wake, reinterpret_cast<sockaddr*>(&address), &length);
    ::connect(wake, reinterpret_cast<sockaddr*>(&address), sizeof address);
    u_long non_blocking = 1;
    ::ioctlsocket(wake, FIONBIO, &non_blocking);
    state_->wake = wake;
}

SocketWatcher::~SocketWatcher() {
    ::closesocket(state_->wake);
    delete state_;
}

bool SocketWatcher::add(int socket) {
    {
        std::lock_guard lock(state_->mutex);
        state_->sockets.push_back(handle(socket));
    }
    wake();
    return true;
}

void SocketWatcher::remove(int socket) {
    std::lock_guard lock(state_->mutex);
    auto& sockets = state_->sockets;
    sockets.erase(std::remove(sockets.begin(), sockets.end(), handle(socket)), sockets.end());
}

std::vector<int> SocketWatcher::wait(std::chrono::milliseconds timeout) {
    std::vector<WSAPOLLFD> watched{{state_->wake, POLLRDNORM, 0}};
    {
        std::lock_guard lock(state_->mutex);
        for (SOCKET socket : state_->sockets) watched.push_back({socket, POLLRDNORM, 0});
    }
    int count = WSAPoll(watched.data(), ULONG(watched.size()), int(timeout.count()));
    std::vector<int> ready;
    if (count <= 0) return ready;
    if (watched[0].revents != 0) {
        char drained[64];
        while (::recv(state_->wake, drained, sizeof drained, 0) > 0) {
        }
    }
    for (size_t i = 1; i < watched.size(); ++i)
        if (watched[i].revents != 0) ready.push_back(int(watched[i].fd));
    return ready;
}

void SocketWatcher::wake() {
    char one = 1;
    ::send(state_->wake, &one, 1, 0);
}

}  // namespace orvane::platform
