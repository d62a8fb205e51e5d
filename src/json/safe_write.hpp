#pragma once
// Atomic replacement of a JSON file (see file_replacement.hpp): a reader finds the old
// file or the new one and never a part.
#include "json/file_identity.hpp"
#include "json/json.hpp"

#include <filesystem>
#include <mutex>

namespace orvane::json {

// Writes `data` to `target` for a caller that already holds the file's writer lock,
// around a read, change and write that must be one step. Answers the identity of the
// file written, as it stands after the rename (which moves its change time on); when
// another writer has replaced the target a moment later, the identity of the writer's
// own file from before the rename. A value that cannot be written fails before any file
// is created.
FileIdentity write_json_holding_lock(const std::filesystem::path& target, const Value& data);

// Writes `data` to `target` under `lock` (each owning module passes its own lock);
// answers the identity of the file written.
template <class Lock>
FileIdentity safe_write_json(const std::filesystem::path& target, const Value& data, Lock& lock) {
    std::lock_guard guard(lock);
    return write_json_holding_lock(target, data);
}

}  // namespace orvane::json
