#include "http/idle_connections.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

namespace orvane::http {
namespace {

// How often silent connections are checked against their patience.
constexpr std::chrono::milliseconds SWEEP{250};

}  // namespace

IdleConnections::IdleConnections(std::chrono::milliseconds patience, std::chrono::milliseconds head_deadline,
                                 Ready ready)
    : patience_(patience),
      head_deadline_(head_deadline),
      ready_(std::move(ready)),
      poller_(::epoll_create1(EPOLL_CLOEXEC)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    epoll_event wake{EPOLLIN, {.fd = wake_}};
    ::epoll_ctl(poller_, EPOLL_CTL_ADD, wake_, &wake);
    thread_ = std::thread([this] { run(); });
}

IdleConnections::~IdleConnections() {
    stop();
    ::close(wake_);
    ::close(poller_);
}

void IdleConnections::add(Connection connection) {
    if (connection->holds_whole_head()) return ready_(std::move(connection));
    std::lock_guard lock(mutex_);
    if (stopped_) return;  // the connection ends with its last owner
    int socket = connection->socket();
    auto now = Clock::now();
    // A head begun with the last request has its deadline from now.
    auto until = now + (connection->holds_unread() ? head_deadline_ : patience_);
    waiting_[socket] = {std::move(connection), until, now};
    epoll_event watched{EPOLLIN | EPOLLRDHUP, {.fd = socket}};
    if (::epoll_ctl(poller_, EPOLL_CTL_ADD, socket, &watched) != 0) waiting_.erase(socket);
}

bool IdleConnections::end_longest_waiting(const std::string& client) {
    Connection ended;  // ended outside the lock
    std::lock_guard lock(mutex_);
    auto longest = waiting_.end();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
        if (it->second.connection->client() == client &&
            (longest == waiting_.end() || it->second.since < longest->second.since))
            longest = it;
    if (longest == waiting_.end()) return false;
    ::epoll_ctl(poller_, EPOLL_CTL_DEL, longest->first, nullptr);
    ended = std::move(longest->second.connection);
    waiting_.erase(longest);
    return true;
}

// Called with the lock held.
std::optional<IdleConnections::Connection> IdleConnections::take_arrived(int socket) {
    auto found = waiting_.find(socket);
    if (found == waiting_.end()) return std::nullopt;
    Waiting& waiting = found->second;
    bool first_bytes = !waiting.connection->holds_unread();
    bool open = waiting.connection->take_arrived();
    // A connection the client ended goes on too: cpp-httplib reads what it sent, or its end.
    if (open && !waiting.connection->holds_whole_head()) {
        if (first_bytes && waiting.connection->holds_unread()) waiting.until = Clock::now() + head_deadline_;
        return std::nullopt;
    }
    ::epoll_ctl(poller_, EPOLL_CTL_DEL, socket, nullptr);
    Connection connection = std::move(waiting.connection);
    waiting_.erase(found);
    return connection;
}

void IdleConnections::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    thread_.join();
    std::lock_guard lock(mutex_);
    waiting_.clear();
}

void IdleConnections::run() {
    std::array<epoll_event, 64> events;
    auto next_sweep = Clock::now() + SWEEP;
    for (;;) {
        int count = ::epoll_wait(poller_, events.data(), int(events.size()), int(SWEEP.count()));
        std::vector<Connection> woken;
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            for (int i = 0; i < count; ++i)
                if (auto connection = take_arrived(events[size_t(i)].data.fd)) woken.push_back(std::move(*connection));
        }
        for (auto& connection : woken) ready_(std::move(connection));
        if (Clock::now() >= next_sweep) {
            end_overdue();
            next_sweep = Clock::now() + SWEEP;
        }
    }
}

void IdleConnections::end_overdue() {
    std::vector<Connection> overdue;  // ended outside the lock
    std::lock_guard lock(mutex_);
    auto now = Clock::now();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->second.until > now) {
            ++it;
            continue;
        }
        ::epoll_ctl(poller_, EPOLL_CTL_DEL, it->first, nullptr);
        overdue.push_back(std::move(it->second.connection));
        it = waiting_.erase(it);
    }
}

}  // namespace orvane::http
