#pragma once
// Bounds this process sets on itself at start, before its threads are started.
#include <cstddef>

namespace orvane {

// Raises the soft limit of open file descriptors to the hard limit: a desktop session's
// default of 1,024 is used up by a few browser windows' kept-alive connections, photo
// files and worker pipes, and every accept then fails. Answers the soft limit in force.
std::size_t raise_descriptor_limit();

}  // namespace orvane
