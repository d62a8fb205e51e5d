#pragma once
// The recent-projects list: at most ten entries, newest first, one per folder path
// compared without letter case, kept in the projects manifest and read at every call.
#include "json/json.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

namespace orvane {

// Held over every read, change and write of the projects manifest, so that two changes
// made at the same moment are both kept.
extern std::mutex recent_write_lock;

class RecentService {
public:
    static constexpr std::size_t MAX_RECENT_PROJECTS = 10;

    explicit RecentService(std::filesystem::path manifest_file) : manifest_file_(std::move(manifest_file)) {}

    // The entries that are objects holding the texts `path` and `name`, in stored order.
    // A missing, empty, unreadable or damaged manifest (unparsable, not UTF-8, not a list)
    // gives an empty list; a damaged one is set aside first as "<name>.damaged-<time>", a
    // leading byte-order mark is read past. A list holding other entries is set aside too
    // and rewritten with the usable ones. A manifest whose existence cannot be tested raises.
    json::Array get_recent_projects() const;

    // Puts the project at the front; a failed write is logged, not raised.
    void register_recent_project(std::string_view name, std::string_view path,
                                 std::optional<std::string_view> project_file) const;

    // Drops the folder's entry and rewrites the manifest; a failed write is logged.
    void remove_recent_project(std::string_view path) const;

private:
    // Called with the manifest's lock held.
    json::Array read_entries() const;
    void write(const json::Array& entries, std::string_view failure_line) const;

    std::filesystem::path manifest_file_;
};

}  // namespace orvane
