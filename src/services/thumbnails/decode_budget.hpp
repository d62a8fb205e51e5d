#pragma once
// The memory and the threads that full-size decodes may take at once. A 45-megapixel photo
// decoded whole takes some 270 MB while it is made (libvips's frame and its copy in the
// order tiles are cut from), so fifty loupe requests for cold photos would need 13 GB:
// each decode reserves what it will take first, and waits while the decodes under way
// leave no room. The decodes themselves are few at a time, so that the server's threads
// are not all held by them.
#include "services/thumbnails/thumbnail_routes.hpp"

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace orvane::thumbnails {

class DecodeBudget {
public:
    // A decode's share, given back when the reservation ends.
    class Reservation {
    public:
        Reservation(DecodeBudget& budget, std::size_t bytes) : budget_(&budget), bytes_(bytes) {}
        Reservation(Reservation&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
            other.budget_ = nullptr;
        }
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        Reservation& operator=(Reservation&&) = delete;
        ~Reservation() {
            if (budget_) budget_->release(bytes_);
        }

    private:
        DecodeBudget* budget_;
        std::size_t bytes_;
    };

    DecodeBudget(std::size_t bytes, std::size_t decodes) : bytes_(bytes), decodes_(decodes) {}

    // Waits until a decode of `bytes` fits beside those under way (one larger than the whole
    // budget runs alone) and a decode slot is free; past `deadline` raises DecodeTimeout
    // naming `source`.
    Reservation reserve(std::size_t bytes, Deadline deadline, const std::filesystem::path& source);

    // What the decodes under way have reserved, and how many there are.
    std::size_t reserved_bytes() const;
    std::size_t decodes_under_way() const;

    // The budget of this machine: an eighth of its memory, from 256 MB to 768 MB (with the
    // decoded views' 400 MB and the process itself, under 2 GB), for at most half its
    // usable processors' decodes (at least two).
    static DecodeBudget& shared();

private:
    void release(std::size_t bytes);

    const std::size_t bytes_;
    const std::size_t decodes_;
    mutable std::mutex lock_;
    std::condition_variable freed_;
    std::size_t reserved_ = 0;
    std::size_t under_way_ = 0;
};

// What decoding `width` x `height` at 1/scale into tiles' form takes at its peak.
std::size_t full_view_bytes(long long width, long long height, int scale);

}  // namespace orvane::thumbnails
