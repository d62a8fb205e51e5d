#include "http/idle_connections.hpp"

#include <vector>

namespace orvane::http {
namespace {

// How often silent connections are checked against their patience.
constexpr std::chrono::milliseconds SWEEP{250};

}  // namespace

IdleConnections::IdleConnections(std::chrono::milliseconds patience, Ready ready)
    : patience_(patience),
      ready_(std::move(ready)) {
    thread_ = std::thread([this] { run(); });
}

IdleConnections::~IdleConnections() { stop(); }

void IdleConnections::add(Connection connection) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;  // the connection ends with its last owner
    int socket = connection->socket();
    waiting_[socket] = {std::move(connection), Clock::now() + patience_};
    if (!watcher_.add(socket)) waiting_.erase(socket);
}

void IdleConnections::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    watcher_.wake();
    thread_.join();
    std::lock_guard lock(mutex_);
    waiting_.clear();
}

void IdleConnections::run() {
    auto next_sweep = Clock::now() + SWEEP;
    for (;;) {
        std::vector<int> ready = watcher_.wait(SWEEP);
        std::vector<Connection> woken;
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            for (int socket : ready) {
                auto found = waiting_.find(socket);
                if (found == waiting_.end()) continue;
                watcher_.remove(found->first);
                woken.push_back(std::move(found->second.connection));
                waiting_.erase(found);
            }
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
        watcher_.remove(it->first);
        overdue.push_back(std::move(it->second.connection));
        it = waiting_.erase(it);
    }
}

}  // namespace orvane::http
