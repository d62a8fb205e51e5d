#pragma once
// glibc keeps the memory freed by each thread in that thread's own arena, ready for its
// next allocation, and gives little of it back: a server whose dozens of threads each
// once parsed a large project document holds that document's size many times over.
// Giving the free pages back costs some 10 ms of processor time, so it is done only once
// the process has grown by a good part of such a document since the last time.
#include <cstddef>

namespace orvane {

// Growth of the resident memory, since the last release, that is worth a release.
inline constexpr std::size_t RELEASE_AFTER_GROWTH_BYTES = std::size_t{32} << 20;

// Gives the allocator's free pages back to the system when the process has grown by
// RELEASE_AFTER_GROWTH_BYTES since the last release. Cheap otherwise (one read of
// /proc/self/statm); safe from any thread, one release at a time.
void release_freed_memory_after_growth();

}  // namespace orvane
