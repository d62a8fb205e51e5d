#pragma once
// The processors the system lets this process run on.
#include <cstddef>

namespace orvane::platform {

// The processors of the process's affinity mask, at least 1.
std::size_t affinity_processors();

}  // namespace orvane::platform
