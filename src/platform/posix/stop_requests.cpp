#include "platform/stop_requests.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orvane::platform {

namespace {

std::atomic<pthread_t> signal_waiter{};
std::atomic<bool> waiter_started{false};

}  // namespace

// A thread of its own waits for SIGINT and SIGTERM, blocked everywhere else, and ends the
// process after `before_ending`. Threads that libraries start while they load (WebKit's
// allocator, GLib's pools) predate the mask: a signal landing on one of them is passed on
// to the waiting thread (pthread_kill may be called in a handler), or ends the process
// before that thread waits.
void end_on_stop_requests(void (*before_ending)()) {
    struct sigaction ending {};
    ending.sa_handler = [](int received) {
        if (waiter_started.load()) pthread_kill(signal_waiter.load(), received);
        else std::_Exit(0);
    };
    sigaction(SIGINT, &ending, nullptr);
    sigaction(SIGTERM, &ending, nullptr);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, before_ending] {
        signal_waiter.store(pthread_self());
        waiter_started.store(true);
        int received = 0;
        sigwait(&signals, &received);
        if (before_ending) before_ending();
        std::fflush(nullptr);
        std::_Exit(0);
    }).detach();
}

void wait_forever() {
    for (;;) pause();
}

void set_environment(const char* name, const char* value) { ::setenv(name, value, 1); }

}  // namespace orvane::platform
