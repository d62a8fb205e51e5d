#include "platform/stop_requests.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace orvane::platform {
namespace {

BOOL WINAPI end_process(DWORD) {
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

void end_on_stop_requests() { SetConsoleCtrlHandler(end_process, TRUE); }

void wait_forever() {
    for (;;) Sleep(INFINITE);
}

void set_environment(const char* name, const char* value) { _putenv_s(name, value); }

}  // namespace orvane::platform
