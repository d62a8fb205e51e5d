#include "services/thumbnails/tile_service.hpp"

#include "failures.hpp"
#include "services/photo_formats.hpp"
#include "services/thumbnails/full_view.hpp"

#include <algorithm>

namespace orvane {
namespace fs = std::filesystem;

namespace {

// More photos than a session views; past it the sizes start again from nothing.
constexpr size_t MAX_KNOWN_SIZES = 20'000;

int tiles_across(int length) { return (length + TILE_SIZE - 1) / TILE_SIZE; }

thumbnails::JpegBytes encode_tile(const cv::Mat& picture, TileKey key) {
    cv::Rect area(key.column * TILE_SIZE, key.row * TILE_SIZE, TILE_SIZE, TILE_SIZE);
    area &= cv::Rect(0, 0, picture.cols, picture.rows);
    return thumbnails::encode_jpeg(picture(area), 90);
}

}  // namespace

void check_tile_scale(long long scale) {
    if (scale != 1 && scale != 2 && scale != 4 && scale != MAX_TILE_SCALE)
        throw InvalidValueError("Tile scale must be 1, 2, 4 or 8, not " + std::to_string(scale) + ".");
}

template <class Decode>
FullViewCache::Picture FullViewCache::get(const std::string& key, Decode decode) {
    std::promise<Picture> promise;
    std::shared_future<Picture> waiting;
    {
        std::lock_guard guard(lock_);
        auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
        if (found != entries_.end()) {
            entries_.splice(entries_.begin(), entries_, found);
            waiting = found->picture;
        } else {
            entries_.push_front({key, promise.get_future().share(), 0});
        }
    }
    // Waited for outside the lock, which the decoder takes when it is done; a failed
    // decode raises here too, and its decoder has forgotten it.
    if (waiting.valid()) return waiting.get();
    try {
        Picture picture = std::make_shared<const cv::Mat>(decode());
        promise.set_value(picture);
        settle(key, picture->total() * picture->elemSize());
        return picture;
    } catch (...) {
        promise.set_exception(std::current_exception());
        forget(key);
        throw;
    }
}

void FullViewCache::forget(const std::string& key) {
    std::lock_guard guard(lock_);
    entries_.remove_if([&](const Entry& entry) { return entry.key == key; });
}

// Records the decoded size, then drops the oldest decoded views beyond the budget; the
// newest one always stays, and so do views still being decoded.
void FullViewCache::settle(const std::string& key, size_t bytes) {
    std::lock_guard guard(lock_);
    size_t total = 0;
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (entry->key == key) entry->bytes = bytes;
        total += entry->bytes;
        bool droppable = entry != entries_.begin() && entry->bytes > 0 && entry->key != key;
        if (total > budget_ && droppable) {
            total -= entry->bytes;
            entry = entries_.erase(entry);
        } else {
            ++entry;
        }
    }
}

TileService::TileService(ImageService images, size_t memory_budget)
    : images_(std::move(images)), decoded_(memory_budget) {}

FullViewCache::Picture TileService::full_view(const CheckedSource& checked, int scale) const {
    const fs::path& source = checked.source();
    std::string key = images_.cache_path_of(source, "view" + std::to_string(scale)).string();
    FullViewCache::Picture picture = decoded_.get(key, [&] {
        return images_.within_time_limit([&](thumbnails::Deadline deadline) {
            try {
                return is_raw_file_name(source.filename().string())
                           ? thumbnails::raw_full_view(checked.path(), scale, deadline)
                           : thumbnails::vips_full_view(checked.path(), scale, deadline);
            } catch (const DecodeError& failure) {
                throw RuntimeFailure("Failed to decode '" + source.string() + "': " + failure.what());
            }
        });
    });
    if (scale == 1) {
        std::lock_guard guard(sizes_lock_);
        if (sizes_.size() >= MAX_KNOWN_SIZES) sizes_.clear();
        sizes_[key] = {picture->cols, picture->rows};
    }
    return picture;
}

FullViewSize TileService::full_view_size(const fs::path& source) const {
    CheckedSource checked(source);
    std::string key = images_.cache_path_of(source, "view1").string();
    {
        std::lock_guard guard(sizes_lock_);
        if (auto known = sizes_.find(key); known != sizes_.end()) return known->second;
    }
    FullViewCache::Picture picture = full_view(checked, 1);
    return {picture->cols, picture->rows};
}

fs::path TileService::get_tile(const fs::path& source, TileKey key) const {
    CheckedSource checked(source);
    check_tile_scale(key.scale);
    if (key.column < 0 || key.row < 0) throw InvalidValueError("Tile column and row must not be negative.");
    fs::path cache_path = images_.cache_path_of(
        source, "t" + std::to_string(key.scale) + "_" + std::to_string(key.column) + "_" + std::to_string(key.row));
    std::error_code unreadable;
    if (fs::exists(cache_path, unreadable)) return cache_path;
    FullViewCache::Picture picture = full_view(checked, key.scale);
    if (key.column >= tiles_across(picture->cols) || key.row >= tiles_across(picture->rows))
        throw InvalidValueError("Tile " + std::to_string(key.column) + ", " + std::to_string(key.row) +
                                " lies outside the photo.");
    images_.store_in_cache(cache_path, encode_tile(*picture, key));
    return cache_path;
}

}  // namespace orvane
