/*
 * Counts the processors the calling thread may run on, or the machine's when the mask cannot be
 * read, answering at least 1.
 */
#include "platform/processors.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace orvane::platform {

std::size_t affinity_processors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&allowed)));
}

}  // namespace orvane::platform
