/*
 * Ends the process on console control events, after running the callback kept in a variable shared
 * with the handler.
 */
#include "platform/stop_requests.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace orvane::platform {
namespace {

void (*run_before_ending)() = nullptr;

BOOL WINAPI end_process(DWORD) {
    if (run_before_ending) run_before_ending();
    // _Exit flushes no streams and runs no destructors, so buffered output must be written first.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

void end_on_stop_requests(void (*before_ending)()) {
    // Set before registering, as the system runs the handler on a thread of its own, possibly at
    // once.
    run_before_ending = before_ending;
    SetConsoleCtrlHandler(end_process, TRUE);
}

void wait_forever() {
    for (;;) Sleep(INFINITE);
}

void set_environment(const char* name, const char* value) { _putenv_s(name, value); }

}  // namespace orvane::platform
