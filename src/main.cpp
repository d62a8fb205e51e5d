// Entry point: reads the command line, prepares the process, serves the API on a
// background thread and shows the window on the main thread; without a display, or when
// asked to, it serves until asked to stop (SIGINT, SIGTERM, Ctrl+C).
#include "api/app.hpp"
#include "config.hpp"
#include "console.hpp"
#include "desktop/main_window.hpp"
#include "desktop/window.hpp"
#include "launch/command_line.hpp"
#include "launch/folder_project.hpp"
#include "platform/stop_requests.hpp"
#include "pool/process_pool.hpp"
#include "process_limits.hpp"
#include "services/background_job.hpp"
#include "services/interrupted_writes.hpp"
#include "services/analysis/photo_audit.hpp"
#include "services/sidecars/sidecar_writer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

namespace {

using namespace orvane;

// What still runs when the process ends gets a close's time in all (JOB_STOP_WAIT): the
// jobs end after the step they are in, then the sidecars still waiting are written in the
// time left; what is left over is written when its project is next opened.
void end_running_work() {
    auto started = std::chrono::steady_clock::now();
    stop_background_jobs(JOB_STOP_WAIT);
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    SidecarWriter::shared().drain(std::max(JOB_STOP_WAIT - spent, std::chrono::milliseconds(0)));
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
    platform::set_environment("GLOG_minloglevel", "2");
    platform::set_environment("TF_CPP_MIN_LOG_LEVEL", "2");
    // Started by the audit's pool as a worker: serve its tasks and nothing else.
    register_audit_work();
    if (pool::is_worker_process()) return pool::run_worker();

    launch::CommandLine line = launch::read_command_line(argc, argv);
    raise_descriptor_limit();
    // SIGINT and SIGTERM (Ctrl+C on Windows) end the process with status 0 in every mode,
    // once running jobs and the sidecar writer have ended or had their time to.
    platform::end_on_stop_requests(end_running_work);

    std::unique_ptr<http::App> app = load_application();
    std::string page = first_page(line);
    std::thread([&app] { start_backend(*app); }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    if (!line.headless && desktop::display_available()) {
        desktop::run_main_window(page);
        // The server thread is not waited for; running jobs and the sidecar writer are, briefly.
        end_running_work();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    print_line("Orvane is serving on " + config::server_origin() + " without a window; press Ctrl+C to stop.");
    if (line.folder) print_line("The project is at " + page);
    platform::wait_forever();
}
