#pragma once
// Bounds this process sets on itself at start, before its threads are started.
#include <cstddef>

namespace orvane {

// Raises the soft limit of open file descriptors to the hard limit: a desktop session's
// default of 1,024 is used up by a few browser windows' kept-alive connections, photo
// files and worker pipes, and every accept then fails. Answers the soft limit in force.
std::size_t raise_descriptor_limit();

// glibc gives each thread that allocates at once an arena of its own, up to eight per
// processor, and keeps what is freed in each: a server whose dozens of threads each once
// parsed a 40 MB project document holds it many times over. Two arenas keep the click and
// audit speeds (measured in workspace_bench) at a fraction of the memory.
inline constexpr int ALLOCATOR_ARENAS = 2;

// Bounds glibc's arenas to ALLOCATOR_ARENAS; to be called before any thread is started.
void bound_allocator_arenas();

}  // namespace orvane
