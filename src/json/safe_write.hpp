#pragma once
// Atomic replacement of a JSON file: the whole text goes to a temporary file beside
// the target, which is then renamed over it, so a reader finds the old file or the
// new one and never a part.
#include "json/file_identity.hpp"
#include "json/json.hpp"

#include <filesystem>
#include <mutex>

namespace orvane::json {

namespace detail {
// Steps 1 and 2: creates the parent folder, answers the temporary path
// "<name>.<32 hex digits>.tmp".
std::filesystem::path prepare_write(const std::filesystem::path& target);
// Steps 4 to 6, called with the writer's lock held. Answers the identity of the file
// written, taken before the rename, so it is the writer's own file even when another
// writer replaces the target a moment later.
FileIdentity write_and_replace(const std::filesystem::path& target, const std::filesystem::path& temporary,
                       const Value& data);
}  // namespace detail

// Writes `data` to `target` under `lock` (each owning module passes its own lock);
// answers the identity of the file written.
template <class Lock>
FileIdentity safe_write_json(const std::filesystem::path& target, const Value& data, Lock& lock) {
    std::filesystem::path temporary = detail::prepare_write(target);
    std::lock_guard guard(lock);
    return detail::write_and_replace(target, temporary, data);
}

// The same write for a caller that already holds the file's writer lock, around a read,
// change and write that must be one step.
inline FileIdentity write_json_holding_lock(const std::filesystem::path& target, const Value& data) {
    return detail::write_and_replace(target, detail::prepare_write(target), data);
}

}  // namespace orvane::json
