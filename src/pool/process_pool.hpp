#pragma once
// A pool of worker processes: the program's own executable, or a smaller program made
// for the work, started in worker mode, one task at a time per worker over pipes. Workers share nothing with the
// server, so a decoder that crashes on a damaged file costs only that file.
#include "platform/worker_process.hpp"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::pool {

// What a worker does with one task: the task's text in, the result's text out.
using WorkFunction = std::function<std::string(const std::string& task)>;

// Makes a kind of work known to every process started from this executable; a pool
// names the kind its workers do. Register before the worker test below.
void register_work(const std::string& kind, WorkFunction work);

// True in a process started by a pool as its worker.
bool is_worker_process();

// Worker side: answers each task with the registered work until the pool closes the
// task pipe (a task whose work raises is answered with the failure's text); returns the
// process's exit status.
int run_worker();

// The number of workers a pool gets by default: the processors this process may use
// (usable_processors) less one, at least 1.
size_t default_worker_count();

// The program a pool of some work starts: `name` beside this process's executable (as
// built) or in config::installed_programs_dir() (as installed) when it is there and executable
// (a program made for that work alone, which loads far fewer libraries and so starts in a
// fraction of the time), else this process's executable.
std::string worker_program(const std::string& name);

struct TaskOutcome {
    size_t index;                       // position of the task in the list given
    std::optional<std::string> result;  // absent when the worker died during the task
    std::string error;                  // why there is no result: the work's failure, or the worker's death
};

class ProcessPool {
public:
    // Workers run `program` (this process's executable when empty), which must know `kind`.
    explicit ProcessPool(std::string kind, size_t workers = default_worker_count(), std::string program = {});
    ~ProcessPool();
    ProcessPool(const ProcessPool&) = delete;
    ProcessPool& operator=(const ProcessPool&) = delete;

    // Runs every task and hands each outcome to `on_outcome` on the calling thread, in
    // the order in which they complete. A worker that dies is replaced.
    void run(const std::vector<std::string>& tasks, const std::function<void(TaskOutcome)>& on_outcome);

    // The process ids of the workers (tests stop one to see the pool recover).
    std::vector<pid_t> worker_pids() const;

private:
    struct Worker {
        platform::WorkerProcess process;  // the pool writes tasks into its task pipe and reads results
        std::optional<size_t> busy_with;
    };

    Worker spawn();
    // Starts a new worker in the place of one that has died.
    void replace(Worker& worker);
    void retire(Worker& worker);

    std::string kind_;
    std::string program_;
    size_t size_;
    std::vector<Worker> workers_;
};

}  // namespace orvane::pool
