#pragma once
// The digest that decides whether a copy holds what was read from the card: XXH3 with 128
// bits. Chosen by measurement over SHA-256 (bench/ingest_bench prints both): on this
// machine it runs at memory speed, several times faster than SHA-256, and the copy is
// checked against accidental damage, not against an adversary.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace orvane {

class ContentHash {
public:
    ContentHash();
    ~ContentHash();
    ContentHash(const ContentHash&) = delete;
    ContentHash& operator=(const ContentHash&) = delete;

    void update(std::span<const std::byte> bytes);
    // 32 lower-case hex digits of what was fed so far.
    std::string hex() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The digest of a whole buffer.
std::string content_hash(std::span<const std::byte> bytes);

// The digest of a file read from the disk itself: its pages are dropped from the page
// cache before and after the read, so a file just written is read as the device holds it.
// Raises IoError when the file cannot be read.
std::string content_hash_from_disk(const std::filesystem::path& file);

}  // namespace orvane
