#include "platform/stop_requests.hpp"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orvane::platform {

// A thread of its own waits for SIGINT and SIGTERM, blocked everywhere else. Threads that
// libraries start while they load (WebKit's allocator) predate the mask, so a signal
// landing on one of them runs a handler that does nothing but end the process.
void end_on_stop_requests() {
    struct sigaction ending {};
    ending.sa_handler = [](int) { std::_Exit(0); };
    sigaction(SIGINT, &ending, nullptr);
    sigaction(SIGTERM, &ending, nullptr);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int received = 0;
        sigwait(&signals, &received);
        std::fflush(nullptr);
        std::_Exit(0);
    }).detach();
}

void wait_forever() {
    for (;;) pause();
}

void set_environment(const char* name, const char* value) { ::setenv(name, value, 1); }

}  // namespace orvane::platform
