#pragma once
// Running another program of the system and waiting for it.
#include <string>
#include <vector>

namespace orvane::platform {

// Runs `arguments[0]`, found on the PATH, with the rest as its arguments, and waits for it
// to end: its exit status, or -1 when it could not start or did not end by itself.
int run_program(const std::vector<std::string>& arguments);

}  // namespace orvane::platform
