#pragma once
// One file copied and proven: written under a temporary name, flushed to the device, read
// back from the device (not from the page cache) and compared by digest with what was read
// from the source; only a copy that matches is given its final name, which it takes
// without ever replacing a file already there.
#include <ctime>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orvane {

// A source file as read once from the card: its bytes, their digest and its times.
struct SourceBytes {
    std::vector<std::byte> bytes;
    std::string hash;
    std::int64_t accessed_ns = 0;  // since the epoch
    std::int64_t modified_ns = 0;
};

// Reads the whole file from the device (its cached pages dropped first, so a retry reads
// the card again). Raises IoError.
SourceBytes read_source(const std::filesystem::path& file);

struct ReadBackHook {
    // Called with the flushed temporary file just before it is read back; tests change a
    // byte of it here to stand for a write the device did not keep.
    std::function<void(const std::filesystem::path& temporary)> before_read_back;
};

// Writes `source` to `temporary` (created, never an existing file), with the source's
// times, flushes it and reads it back from the device. Answers whether the read-back
// matched; a mismatching temporary is removed. Raises IoError (the temporary removed).
bool write_verified(const SourceBytes& source, const std::filesystem::path& temporary, const ReadBackHook& hook);

// Gives the verified temporary file its final name, never replacing a file: false (and the
// temporary kept) when `target` is already taken. The rename is flushed to the folder.
// Raises IoError.
bool place_without_overwrite(const std::filesystem::path& temporary, const std::filesystem::path& target);

}  // namespace orvane
