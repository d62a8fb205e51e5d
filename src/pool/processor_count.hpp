#pragma once
// How many processors this process may keep busy: those its affinity mask allows (taskset,
// a container's cpuset), and no more than its control group's CPU quota allows, where one
// is set (quota / period, rounded up). Counting the machine's processors instead starts
// workers that only take turns on the few cores the process may use.
#include <cstddef>
#include <optional>
#include <string_view>

namespace orvane::pool {

std::size_t usable_processors();

// The processors a quota allows: from cgroup v2's cpu.max text ("<quota> <period>", or
// "max <period>" for none), and from v1's quota and period (a quota of -1 for none).
std::optional<std::size_t> processors_of_cpu_max(std::string_view text);
std::optional<std::size_t> processors_of_quota(long long quota, long long period);

}  // namespace orvane::pool
