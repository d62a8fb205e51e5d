#include "platform/memory.hpp"

#include <windows.h>
#include <malloc.h>
#include <psapi.h>

namespace orvane::platform {

std::size_t resident_bytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.WorkingSetSize;
}

// Large pages need a privilege a photographer's account does not hold.
void advise_huge_pages(void*, std::size_t) {}

void* allocate_aligned(std::size_t alignment, std::size_t size) { return _aligned_malloc(size, alignment); }

void free_aligned(void* memory) { _aligned_free(memory); }

void release_free_memory() { _heapmin(); }

// The C runtime's heap keeps no per-thread arenas.
void limit_allocator_arenas(int) {}

std::size_t machine_memory_bytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? std::size_t(status.ullTotalPhys) : 0;
}

}  // namespace orvane::platform
