#pragma once
// The few socket calls the web layer makes itself, on a socket held as an int (a Windows
// socket handle fits one).
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace orvane::platform {

// Waits up to `wait` for the socket to become readable (or, with `for_writing`, writable).
// 1 when it is, 0 when the time passed, -1 on failure; an interrupted wait is retried.
int wait_for_socket(int socket, bool for_writing, std::chrono::milliseconds wait);

// recv, retried when interrupted.
long receive_from_socket(int socket, char* data, std::size_t size);

// recv of what has arrived, without waiting: the bytes taken, 0 once the peer has ended,
// NOTHING_ARRIVED when nothing waits to be read, -1 on failure.
inline constexpr long NOTHING_ARRIVED = -2;
long receive_arrived(int socket, char* data, std::size_t size);

// Sends `first` and then `second` in one call (either may be empty), retried when
// interrupted; answers how many bytes of the two went, or -1. A peer gone makes it fail,
// never raises a signal.
long send_both(int socket, const char* first, std::size_t first_size, const char* second, std::size_t second_size);

// TCP_NODELAY: what is sent goes out at once, never held back to fill a segment.
void send_without_delay(int socket);

// The address and port of the socket's peer, or of its own end; left as they are when
// the system cannot tell.
void peer_address(int socket, std::string& ip, int& port);
void local_address(int socket, std::string& ip, int& port);

// Shuts both directions down and closes.
void close_socket(int socket);

// SO_REUSEADDR on a listening socket; listen() again with a longer queue.
void reuse_address(int socket);
void listen_again(int socket, int backlog);

// Watches sockets for the start of their next request (data, or the peer hanging up),
// for one thread at a time; wake() ends that thread's wait from any other thread.
class SocketWatcher {
public:
    SocketWatcher();
    ~SocketWatcher();
    SocketWatcher(const SocketWatcher&) = delete;
    SocketWatcher& operator=(const SocketWatcher&) = delete;

    // False when the socket cannot be watched.
    bool add(int socket);
    void remove(int socket);
    // The sockets that became ready within `timeout` (each stays watched until removed).
    std::vector<int> wait(std::chrono::milliseconds timeout);
    void wake();

private:
    struct State;
    State* state_;
};

}  // namespace orvane::platform
