/*
 * Lets callers read the change counter or sleep until it moves, under the lock that the worker
 * thread takes to advance it.
 */
#include "services/ingest/volume_watch.hpp"

#include "services/ingest/source_volumes.hpp"

namespace orvane {

std::uint64_t VolumeWatch::changes() const {
    std::lock_guard guard(lock_);
    return changes_;
}

std::uint64_t VolumeWatch::wait_past(std::uint64_t seen, std::chrono::milliseconds patience) const {
    std::unique_lock guard(lock_);
    // The condition is tested before sleeping, so a change that came since the caller's last count
    // returns at once.
    changed_.wait_for(guard, patience, [&] { return changes_ > seen; });
    return changes_;
}

VolumeWatch& machine_volume_watch() {
    static VolumeWatch watch(MACHINE_MOUNT_TABLE, removable_mount_roots());
    return watch;
}

}  // namespace orvane
