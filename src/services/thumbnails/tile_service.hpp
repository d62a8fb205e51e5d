#pragma once
// The loupe's view of a photo beyond its large thumbnail: square JPEG tiles cut from the
// photo at full size (scale 1) or reduced by 2, 4 or 8, each generated on first demand
// into the thumbnail cache (same folder, statistics, cap and clearing) and served from
// there ever after. Tiles of one photo are cut from one decode held in memory, so the
// dozen tiles of a screen cost one decode, not a dozen. The first full-size view of an
// upright JPEG is cut from bands of tile rows decoded alone, while the whole frame is
// decoded behind it for panning.
#include "services/thumbnails/decode_budget.hpp"
#include "services/thumbnails/image_service.hpp"

#include <opencv2/core.hpp>

#include <filesystem>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <thread>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orvane {

inline constexpr int TILE_SIZE = 512;
inline constexpr int MAX_TILE_SCALE = 8;

// The photo's upright frame at full size, as the tiles of scale 1 cover it.
struct FullViewSize {
    int width = 0;
    int height = 0;
};

struct TileKey {
    int scale = 1;  // 1, 2, 4 or 8
    int column = 0;
    int row = 0;
};

// Recently decoded full views, newest first, within a memory budget: the photo on screen
// and the one fetched ahead stay; older ones go. Requests for a view being decoded wait
// for that decode instead of starting their own.
class FullViewCache {
public:
    using Picture = std::shared_ptr<const cv::Mat>;
    explicit FullViewCache(size_t budget_bytes) : budget_(budget_bytes) {}
    template <class Decode>
    Picture get(const std::string& key, Decode decode);
    // Keeps `picture` as the view `key`, unless that view is held or being decoded already.
    void put(const std::string& key, Picture picture);
    // Whether the view is held decoded (not only being decoded).
    bool holds_decoded(const std::string& key);

private:
    struct Entry {
        std::string key;
        std::shared_future<Picture> picture;
        size_t bytes = 0;  // 0 while decoding
    };
    void forget(const std::string& key);
    void settle(const std::string& key, size_t bytes);
    size_t budget_;
    std::mutex lock_;
    std::list<Entry> entries_;
};

// Whole frames decoded one after another on a thread of their own, for photos whose first
// tiles were cut from parts: the photographer pans next, and the tiles around the view are
// then cut from memory. Photos asked for while one decodes wait, the newest few only.
class FramesAhead {
public:
    explicit FramesAhead(std::function<void(const std::filesystem::path&)> decode);
    ~FramesAhead();
    FramesAhead(const FramesAhead&) = delete;
    FramesAhead& operator=(const FramesAhead&) = delete;
    void ask(const std::filesystem::path& source);

private:
    void run();
    std::function<void(const std::filesystem::path&)> decode_;
    std::mutex lock_;
    std::condition_variable asked_;
    std::deque<std::filesystem::path> waiting_;
    bool stopping_ = false;
    std::thread thread_;
};

class TileService {
public:
    // About three 45-megapixel views.
    static constexpr size_t MEMORY_BUDGET = size_t(400) << 20;
    // Decodes wait for room in `decodes` (the machine's budget, shared by every service).
    explicit TileService(ImageService images, size_t memory_budget = MEMORY_BUDGET,
                         thumbnails::DecodeBudget& decodes = thumbnails::DecodeBudget::shared());

    // The upright full-size frame of `source`. Raises as ImageService::get_thumbnail for a
    // missing or irregular source, and RuntimeFailure for one that cannot be decoded.
    FullViewSize full_view_size(const std::filesystem::path& source) const;

    // The cache file of one tile, generated when missing. A scale other than 1, 2, 4, 8, or
    // a tile outside the photo, raises InvalidValueError.
    std::filesystem::path get_tile(const std::filesystem::path& source, TileKey key) const;

private:
    FullViewCache::Picture full_view(const CheckedSource& checked, int scale) const;
    // A full-size tile of a JPEG stored upright, decoded from its part of the file while the
    // whole frame is neither held nor being decoded; empty otherwise.
    thumbnails::JpegBytes tile_from_part(const CheckedSource& checked, TileKey key) const;
    void remember_size(const std::string& key, FullViewSize size) const;
    ImageService images_;
    mutable FullViewCache decoded_;
    thumbnails::DecodeBudget& decodes_;
    // Sizes of frames decoded before, so that a photo whose tiles are all cached is not
    // decoded again only to learn its size. Guarded by sizes_lock_.
    mutable std::mutex sizes_lock_;
    mutable std::map<std::string, FullViewSize> sizes_;
    // Last: its thread ends before the members it uses go.
    mutable FramesAhead frames_ahead_;
};

// Raises InvalidValueError unless `scale` is 1, 2, 4 or 8.
void check_tile_scale(long long scale);

}  // namespace orvane
