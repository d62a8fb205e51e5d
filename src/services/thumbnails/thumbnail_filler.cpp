/*
 * Worker threads share one queue of photos and ask the image service for each one's grid
 * thumbnail. A single mutex guards the queue, the project name, the pending order and the busy
 * count; it is released while a thumbnail or an order is worked out, so callers can refill or
 * reorder the queue meanwhile. New work and shutdown are signalled through one condition variable,
 * idleness through another.
 */
#include "services/thumbnails/thumbnail_filler.hpp"

#include <algorithm>

namespace orvane {
namespace fs = std::filesystem;

ThumbnailFiller::ThumbnailFiller(ImageService images, std::size_t threads) : images_(std::move(images)) {
    for (std::size_t i = 0; i < std::max<std::size_t>(1, threads); ++i) threads_.emplace_back([this] { run(); });
}

ThumbnailFiller::~ThumbnailFiller() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        waiting_.clear();
    }
    // Every thread must wake to see the stop flag; one in the middle of a photo finishes it first,
    // so the joins can take that long.
    asked_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void ThumbnailFiller::fill(const std::string& project, std::vector<fs::path> photos, Order better_order) {
    {
        std::lock_guard guard(lock_);
        project_ = project;
        waiting_.assign(std::move(photos));
        better_order_ = std::move(better_order);
    }
    asked_.notify_all();
}

void ThumbnailFiller::put_first(const std::vector<fs::path>& photos) {
    {
        std::lock_guard guard(lock_);
        waiting_.put_first(photos);
    }
    asked_.notify_all();
}

bool ThumbnailFiller::fills(const std::string& project) const {
    std::lock_guard guard(lock_);
    return project_ == project;
}

void ThumbnailFiller::wait_until_idle() {
    std::unique_lock guard(lock_);
    // A photo leaves the queue before it is made, so an empty queue alone does not mean the work
    // is done.
    idle_.wait(guard, [&] { return waiting_.empty() && busy_ == 0; });
}

std::size_t ThumbnailFiller::waiting() const {
    std::lock_guard guard(lock_);
    return waiting_.size();
}

// Worked out unlocked; a project opened meanwhile keeps its own order.
void ThumbnailFiller::take_better_order(std::unique_lock<std::mutex>& guard) {
    Order order = std::move(better_order_);
    // Emptied under the lock so that no second thread works out the same order; a moved-from
    // std::function is not guaranteed to be empty.
    better_order_ = {};
    std::string project = project_;
    // Counts as work, so the filler is not idle before the order is settled, even if other threads
    // empty the queue.
    ++busy_;
    guard.unlock();
    std::vector<fs::path> photos;
    try {
        photos = order();
    } catch (const std::exception&) {
        // The document's order stands.
    }
    guard.lock();
    --busy_;
    if (project_ == project && !photos.empty()) waiting_.reorder(photos);
    if (waiting_.empty() && busy_ == 0) idle_.notify_all();
}

void ThumbnailFiller::run() {
    std::unique_lock guard(lock_);
    while (true) {
        asked_.wait(guard, [&] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        if (better_order_) {
            take_better_order(guard);
            // The queue may have been emptied or the filler stopped while the lock was released,
            // so both are checked again before a photo is taken.
            continue;
        }
        fs::path photo = *waiting_.take();
        ++busy_;
        guard.unlock();
        try {
            images_.get_thumbnail(photo, GRID_THUMBNAIL_SIZE);
        } catch (const Failure&) {
            // The page's own request of the photo reports why it has no thumbnail.
        }
        guard.lock();
        --busy_;
        if (waiting_.empty() && busy_ == 0) idle_.notify_all();
    }
}

}  // namespace orvane
