#pragma once
// Thumbnails of photos: a JPEG per source photo and size, generated on first demand into
// a flat cache folder and served from there ever after; and the statistics and
// clearing of that folder.
#include "services/thumbnails/checked_source.hpp"
#include "services/thumbnails/thumbnail_routes.hpp"

#include "failures.hpp"

#include <chrono>
#include <filesystem>
#include <string>

namespace orvane {

// Larger thumbnails than this are refused: the libvips route enlarges small photos, and
// a size from a request must not be able to ask for gigapixels.
inline constexpr int MAX_THUMBNAIL_SIZE = 8192;
// The thumbnail of the grid, which the audit measures and the burst grouping compares:
// one size, so that the three share one cached file per photo.
inline constexpr int GRID_THUMBNAIL_SIZE = 512;

// A photo of any size decodes in well under a second; one that takes longer than this is
// stopped (a hostile or endless file), so it cannot hold a server thread.
inline constexpr std::chrono::milliseconds MAX_DECODE_TIME{20'000};

// Raises InvalidValueError for a size outside 1 to MAX_THUMBNAIL_SIZE.
void check_thumbnail_size(long long size);


struct CacheStats {
    long long file_count = 0;
    double total_size_mb = 0.0;  // rounded to two decimals
};

struct CacheClearing {
    long long deleted_count = 0;
};

class ImageService {
public:
    // Creates the folder, parents included, when it is missing. A generation taking
    // longer than `decode_time_limit` is stopped.
    explicit ImageService(std::filesystem::path cache_dir,
                          std::chrono::milliseconds decode_time_limit = MAX_DECODE_TIME);

    // The cache file of `source` at `size`, generated when missing. A missing source
    // raises NotFoundError "Source image '<source>' not found."; a source that is not a
    // regular file, or a size outside 1 to MAX_THUMBNAIL_SIZE, raises InvalidValueError;
    // a picture no decoder can read, or one not decoded within the time limit, raises
    // RuntimeFailure.
    std::filesystem::path get_thumbnail(const std::filesystem::path& source, int size = GRID_THUMBNAIL_SIZE) const;
    // The same thumbnail's JPEG bytes: those just written when this call generated it, else
    // the cache file's; raises as get_thumbnail, and IoError for a cache file that cannot be read.
    thumbnails::JpegBytes get_thumbnail_bytes(const std::filesystem::path& source,
                                              int size = GRID_THUMBNAIL_SIZE) const;

    // The `*.jpg` regular files directly in the folder: their number and total size.
    CacheStats get_cache_stats() const;
    // Deletes those files; one that cannot be deleted is skipped.
    CacheClearing clear_all_cache() const;
    // Deletes the least recently generated files until the rest fit in `max_size_mb`
    // mebibytes; answers how many were deleted. Every generation ends with this, at the
    // cap of the settings (thumbnail_cache_max_mb), keeping the new thumbnail.
    long long clean_cache_lru(long long max_size_mb = 1000) const;

    // "<MD5 of the resolved source path>_<size>.jpg" in the cache folder.
    std::filesystem::path _get_cache_path(const std::filesystem::path& source, int size) const;
    // "<MD5 of the resolved source path>_<tag>.jpg": other cached pictures of the photo
    // (the loupe's tiles), counted, capped and cleared with the thumbnails.
    std::filesystem::path cache_path_of(const std::filesystem::path& source, const std::string& tag) const;
    // Writes `jpeg` as the cache file `cache_path`, whole or not at all, then keeps the
    // folder within its cap (keeping this file).
    void store_in_cache(const std::filesystem::path& cache_path, const thumbnails::JpegBytes& jpeg) const;
    // Runs `decode` with the deadline of this service's time limit; a decode stopped at
    // the deadline raises RuntimeFailure.
    template <class Decode>
    auto within_time_limit(Decode decode) const;
    // Generate the thumbnail into `cache_path` and answer its bytes.
    thumbnails::JpegBytes _generate_raw_thumbnail(const CheckedSource& source, const std::filesystem::path& cache_path,
                                                  int size) const;
    thumbnails::JpegBytes _generate_standard_thumbnail(const CheckedSource& source,
                                                       const std::filesystem::path& cache_path, int size) const;

    const std::filesystem::path& cache_dir() const { return cache_dir_; }

private:
    struct Eviction {
        long long deleted = 0;
        long long remaining = 0;  // bytes
    };
    // Deletes the oldest files, never `kept`, until the folder holds `limit` bytes or less.
    Eviction evict_until(long long limit, const std::filesystem::path& kept) const;
    void keep_within_cap(const std::filesystem::path& written) const;
    // The cache file, generated when missing; `generated`, when given, receives the bytes
    // of a thumbnail this call generated.
    std::filesystem::path cached_thumbnail(const std::filesystem::path& source, int size,
                                           thumbnails::JpegBytes* generated) const;

    std::filesystem::path cache_dir_;
    std::chrono::milliseconds decode_time_limit_;
};

template <class Decode>
auto ImageService::within_time_limit(Decode decode) const {
    try {
        return decode(std::chrono::steady_clock::now() + decode_time_limit_);
    } catch (const DecodeTimeout& failure) {
        throw RuntimeFailure(std::string(failure.what()) + " (after " +
                             std::to_string(decode_time_limit_.count() / 1000.0).substr(0, 4) + " s)");
    }
}

// The cap that generations keep the cache within, once the settings have changed it;
// without this call the settings file is read again after a minute.
void set_thumbnail_cache_cap(long long max_size_mb);

// A file's last modification in seconds since the epoch, with the fraction the file
// status gives; raises IoError.
double modification_time(const std::filesystem::path& path);

}  // namespace orvane
