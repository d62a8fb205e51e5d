#pragma once
// A started worker program and its two pipes: the pool writes tasks into one and reads
// results from the other. The worker shares nothing else with the server.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {

struct WorkerProcess {
    std::int64_t id = -1;  // the system's process id
    int task_fd = -1;      // the pool's ends of the pipes
    int result_fd = -1;
    void* handle = nullptr;  // Windows: the process handle
};

// Starts `program` with this process's environment plus `variable`=`value`, its standard
// streams shared, its pipes where worker_task_fd() and worker_result_fd() find them.
// Raises IoError on failure.
WorkerProcess start_worker(const std::string& program, const std::string& variable, const std::string& value);

// In the worker: its ends of the pipes.
int worker_task_fd();
int worker_result_fd();

// Waits for the worker to end and describes how it ended.
std::string wait_for_worker(WorkerProcess& worker);
// Closes the pool's ends of the pipes without waiting for the worker.
void close_worker_pipes(WorkerProcess& worker);

// Blocks until one of `fds` (results pipes of `workers`) has something to read or its
// writer has gone; the indexes of those that have. Raises RuntimeFailure on failure.
std::vector<std::size_t> wait_for_results(const std::vector<const WorkerProcess*>& workers);

// Makes a write to a pipe whose reader has gone fail instead of ending the process.
void ignore_broken_pipes();

}  // namespace orvane::platform
