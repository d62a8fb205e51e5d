// Giving freed memory back: pages a thread freed inside its arena leave the process.
#include "memory_release.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace orvane {
namespace {

std::size_t resident_megabytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long long size = 0, resident = 0;
    EXPECT_EQ(std::fscanf(statm, "%llu %llu", &size, &resident), 2);
    std::fclose(statm);
    return static_cast<std::size_t>(resident * ::sysconf(_SC_PAGESIZE)) >> 20;
}

TEST(ReleaseFreedMemory, GivesBackWhatAThreadFreedInItsArena) {
    constexpr std::size_t BLOCKS = 3000, BLOCK_BYTES = 64 << 10;  // about 190 MB, each below mmap's threshold
    std::vector<void*> keepers;
    // On a thread of its own, so the blocks land in an arena that is not the main one;
    // a small block kept after each freed one stops the free space merging into the
    // arena's top, which the allocator would give back by itself.
    std::thread([&] {
        std::vector<void*> blocks;
        for (std::size_t i = 0; i < BLOCKS; ++i) {
            blocks.push_back(std::malloc(BLOCK_BYTES));
            std::memset(blocks.back(), 1, BLOCK_BYTES);
            keepers.push_back(std::malloc(16));
        }
        for (void* block : blocks) std::free(block);
    }).join();

    std::size_t held = resident_megabytes();
    release_freed_memory_after_growth();
    EXPECT_LT(resident_megabytes() + 100, held);
    for (void* keeper : keepers) std::free(keeper);
}

}  // namespace
}  // namespace orvane
