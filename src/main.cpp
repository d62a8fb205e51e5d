// Entry point: reads the command line, prepares the process, serves the API on a
// background thread and shows the window on the main thread; without a display, or when
// asked to, it serves until SIGINT or SIGTERM.
#include "api/app.hpp"
#include "config.hpp"
#include "console.hpp"
#include "desktop/main_window.hpp"
#include "desktop/window.hpp"
#include "launch/command_line.hpp"
#include "launch/folder_project.hpp"
#include "pool/process_pool.hpp"
#include "process_limits.hpp"
#include "services/interrupted_writes.hpp"
#include "services/analysis/photo_audit.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

#include <unistd.h>

namespace {

using namespace orvane;

// SIGINT and SIGTERM end the process with status 0 in every mode; a thread of its
// own waits for them, blocked everywhere else. Threads that libraries start while they
// load (WebKit's allocator) predate the mask, so a signal landing on one of them runs
// a handler that does nothing but end the process.
void end_on_signals() {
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

void start_backend(http::App& app) {
    if (!app.listen(config::API_HOST, config::API_PORT)) {
        print_line(std::string("ERROR: could not bind on address ") + config::API_HOST + ":" +
                   std::to_string(config::API_PORT) + ": address already in use or not available");
    }
}

// The configuration and the API modules with their services; a failure ends the start
// with its text and no window.
std::unique_ptr<http::App> load_application() {
    try {
        const config::Paths& paths = config::paths();
        // What writes cut short by an earlier run left behind.
        for (const auto* folder : {&paths.appdata_dir, &paths.default_cache_dir}) remove_interrupted_writes(*folder);
        return api::create_app();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "Start-up failed: %s\n", failure.what());
        std::exit(1);
    }
}

// The page the window opens: the project of the folder named on the command line, or
// the start screen. A folder that cannot be opened ends the start.
std::string first_page(const launch::CommandLine& line) {
    if (!line.folder) return config::server_origin();
    try {
        return launch::open_folder_project(*line.folder);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "Could not open the folder: %s\n", failure.what());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bound_allocator_arenas();
    setenv("GLOG_minloglevel", "2", 1);
    setenv("TF_CPP_MIN_LOG_LEVEL", "2", 1);
    // Started by the audit's pool as a worker: serve its tasks and nothing else.
    register_audit_work();
    if (pool::is_worker_process()) return pool::run_worker();

    launch::CommandLine line = launch::read_command_line(argc, argv);
    raise_descriptor_limit();
    end_on_signals();

    std::unique_ptr<http::App> app = load_application();
    std::string page = first_page(line);
    std::thread([&app] { start_backend(*app); }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    if (!line.headless && desktop::display_available()) {
        desktop::run_main_window(page);
        // Neither the server thread nor a running job is waited for.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    print_line("Orvane is serving on " + config::server_origin() + " without a window; press Ctrl+C to stop.");
    if (line.folder) print_line("The project is at " + page);
    for (;;) pause();
}
