#include "process_limits.hpp"

#include <malloc.h>
#include <sys/resource.h>

namespace orvane {

std::size_t raise_descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised{limit.rlim_max, limit.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return std::size_t(limit.rlim_cur);
}

void bound_allocator_arenas() { ::mallopt(M_ARENA_MAX, ALLOCATOR_ARENAS); }

}  // namespace orvane
