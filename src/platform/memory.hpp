#pragma once
// The process's memory as the system sees it.
#include <cstddef>

namespace orvane::platform {

// The bytes of memory the process has resident now; 0 when the system cannot tell.
std::size_t resident_bytes();

// Asks for huge pages under [start, start + size), which must be whole huge pages; a
// hint that a system without them ignores.
void advise_huge_pages(void* start, std::size_t size);

// Memory aligned to `alignment` (a power of two dividing `size`), freed by free_aligned;
// null when none is left.
void* allocate_aligned(std::size_t alignment, std::size_t size);
void free_aligned(void* memory);

// Gives the allocator's free pages back to the system.
void release_free_memory();

// Bounds the allocator's per-thread arenas to `arenas`, where it keeps them (glibc); to be
// called before any thread is started.
void limit_allocator_arenas(int arenas);

// The machine's memory in bytes; 0 when the system cannot tell.
std::size_t machine_memory_bytes();

}  // namespace orvane::platform
