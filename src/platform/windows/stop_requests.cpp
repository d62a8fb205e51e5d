#include "platform/stop_requests.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace orvane::platform {
namespace {

void (*ending_step)() = nullptr;

// Runs on a thread of the console's own; the process ends when it returns.
BOOL WINAPI end_process(DWORD) {
    ending_step();
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

void end_on_stop_requests(void (*before_ending)()) {
    ending_step = before_ending;
    SetConsoleCtrlHandler(end_process, TRUE);
}

void wait_forever() {
    for (;;) Sleep(INFINITE);
}

void set_environment(const char* name, const char* value) { _putenv_s(name, value); }

}  // namespace orvane::platform
