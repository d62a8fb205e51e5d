/*
 * Counts the processors set in the process's affinity mask.
 */
#include "platform/processors.hpp"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

namespace orvane::platform {

std::size_t affinity_processors() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return std::max(1u, std::thread::hardware_concurrency());
    // One bit stands for one processor: mask 1011 gives 3.
    return std::size_t(std::popcount(std::uint64_t(process)));
}

}  // namespace orvane::platform
