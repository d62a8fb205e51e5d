#pragma once
// How many requests of heavy routes (those that decode photos) are served at once. Each
// holds a server thread while it waits for its decode, so a crowd of them (fifty cold
// tiles, forty requests for a huge file) would hold every thread and leave a click or a
// settings request queued behind them. Past the bound a heavy request is refused at once
// with 503 and a Retry-After; the threads beyond the bound always serve the light ones.
#include <cstddef>
#include <mutex>

namespace orvane::http {

class HeavyRequests {
public:
    // A heavy request's place, given back when it ends.
    class Slot {
    public:
        Slot() = default;
        explicit Slot(HeavyRequests& owner) : owner_(&owner) {}
        Slot(Slot&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
        Slot& operator=(Slot&&) = delete;
        Slot(const Slot&) = delete;
        ~Slot() {
            if (owner_) owner_->leave();
        }
        explicit operator bool() const { return owner_ != nullptr; }

    private:
        HeavyRequests* owner_ = nullptr;
    };

    explicit HeavyRequests(std::size_t bound) : bound_(bound) {}

    // A place when fewer than the bound are under way; an empty slot otherwise.
    Slot try_enter();

private:
    void leave();

    const std::size_t bound_;
    std::mutex lock_;
    std::size_t under_way_ = 0;
};

}  // namespace orvane::http
