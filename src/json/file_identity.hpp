#pragma once
// Which file a path names right now: its device, inode, size, and modification and
// change times. Every write here replaces a JSON file by renaming a new one over it, so a
// changed file has another identity; a file rewritten in place by another program keeps
// its inode, and may keep its size and modification time, but not its change time.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvane::json {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;

    bool operator==(const FileIdentity&) const = default;
};

// Nothing when the path names nothing that can be examined.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path);

}  // namespace orvane::json
