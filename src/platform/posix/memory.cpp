/*
 * Reads memory figures from Linux, turning pages into bytes, and steers glibc's allocator. The
 * hints report nothing back, so a caller cannot tell whether they took effect.
 */
#include "platform/memory.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace orvane::platform {

std::size_t resident_bytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    unsigned long long size = 0, resident = 0;
    // statm counts pages, the total first and the resident ones second: 2500 resident pages of
    // 4096 bytes give 10240000.
    int read = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    return read == 2 ? static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

void advise_huge_pages(void* start, std::size_t size) { ::madvise(start, size, MADV_HUGEPAGE); }

void* allocate_aligned(std::size_t alignment, std::size_t size) { return std::aligned_alloc(alignment, size); }

void free_aligned(void* memory) { std::free(memory); }

// The 0 asks glibc to keep no spare room at the top of the heap.
void release_free_memory() { ::malloc_trim(0); }

void limit_allocator_arenas(int arenas) { ::mallopt(M_ARENA_MAX, arenas); }

std::size_t machine_memory_bytes() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long page = ::sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page > 0 ? std::size_t(pages) * std::size_t(page) : 0;
}

}  // namespace orvane::platform
