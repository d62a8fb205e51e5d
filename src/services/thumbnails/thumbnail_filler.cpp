#include "services/thumbnails/thumbnail_filler.hpp"

#include <algorithm>

namespace orvane {
namespace fs = std::filesystem;

namespace {
// More than any screen shows: a longer list from the page is cut.
constexpr std::size_t MAX_FIRST = 400;
}  // namespace

ThumbnailFiller::ThumbnailFiller(ImageService images, std::size_t threads) : images_(std::move(images)) {
    for (std::size_t i = 0; i < std::max<std::size_t>(1, threads); ++i) threads_.emplace_back([this] { run(); });
}

ThumbnailFiller::~ThumbnailFiller() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        waiting_.clear();
    }
    asked_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void ThumbnailFiller::fill(const std::string& project, std::vector<fs::path> photos) {
    {
        std::lock_guard guard(lock_);
        project_ = project;
        waiting_.assign(std::make_move_iterator(photos.begin()), std::make_move_iterator(photos.end()));
    }
    asked_.notify_all();
}

// A photo already waiting is then asked for twice; its second turn finds it made.
void ThumbnailFiller::put_first(const std::vector<fs::path>& photos) {
    std::size_t count = std::min(photos.size(), MAX_FIRST);
    {
        std::lock_guard guard(lock_);
        waiting_.insert(waiting_.begin(), photos.begin(), photos.begin() + std::ptrdiff_t(count));
    }
    asked_.notify_all();
}

bool ThumbnailFiller::fills(const std::string& project) const {
    std::lock_guard guard(lock_);
    return project_ == project;
}

void ThumbnailFiller::wait_until_idle() {
    std::unique_lock guard(lock_);
    idle_.wait(guard, [&] { return waiting_.empty() && busy_ == 0; });
}

std::size_t ThumbnailFiller::waiting() const {
    std::lock_guard guard(lock_);
    return waiting_.size();
}

void ThumbnailFiller::run() {
    std::unique_lock guard(lock_);
    while (true) {
        asked_.wait(guard, [&] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        fs::path photo = std::move(waiting_.front());
        waiting_.pop_front();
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
