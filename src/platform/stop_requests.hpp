#pragma once
// How the program is asked to stop from outside: SIGINT and SIGTERM on POSIX systems,
// Ctrl+C, Ctrl+Break and closing the console on Windows. Each ends the process with
// status 0, once `before_ending` has run.
namespace orvane::platform {

// Installs the handling; call before starting any thread that should not see them.
// `before_ending` (when given) runs first, on the thread that handles the request.
void end_on_stop_requests(void (*before_ending)() = nullptr);

// Blocks the calling thread until the process ends.
[[noreturn]] void wait_forever();

// Sets an environment variable of this process, replacing its value.
void set_environment(const char* name, const char* value);

}  // namespace orvane::platform
