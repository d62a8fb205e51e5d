#pragma once
// The order in which the thumbnail filler makes an opened project's photos: those the page
// shows first (the newest report first), then the rest in the order given. Not locked: the
// filler holds its own lock around every call.
#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

namespace orvane {

class FillQueue {
public:
    // Waiting: `photos`, in their order; nothing else.
    void assign(std::vector<std::filesystem::path> photos);
    // The rest still waiting go in this order; none is added.
    void reorder(const std::vector<std::filesystem::path>& photos);
    // These go before every other waiting one, in their order. A photo among the rest stays
    // there too; its second turn finds it made.
    void put_first(const std::vector<std::filesystem::path>& photos);
    // The next photo to make, taken off the queue.
    std::optional<std::filesystem::path> take();
    void clear();

    bool empty() const { return first_.empty() && rest_.empty(); }
    std::size_t size() const { return first_.size() + rest_.size(); }

private:
    std::deque<std::filesystem::path> first_;  // the photos the page shows
    std::deque<std::filesystem::path> rest_;
};

}  // namespace orvane
