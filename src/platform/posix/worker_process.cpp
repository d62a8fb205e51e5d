/*
 * Starts worker programs joined to this process by two pipes each, and waits for their results and
 * their end. Tasks go in through `task_fd` and reach the worker at descriptor 3; what it writes to
 * descriptor 4 comes back through `result_fd`. A WorkerProcess carries the process id and this
 * side's two pipe ends from call to call, and both closing the pipes and waiting for the end
 * overwrite what they used up with -1.
 */
#include "platform/worker_process.hpp"

#include "failures.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace orvane::platform {
namespace {

// The worker's ends of its two pipes, at fixed numbers so the worker's standard
// output stays the console it shares with the server.
constexpr int WORKER_TASK_FD = 3;
constexpr int WORKER_RESULT_FD = 4;

}  // namespace

int worker_task_fd() { return WORKER_TASK_FD; }
int worker_result_fd() { return WORKER_RESULT_FD; }

// A write to a worker that has died then fails with EPIPE instead of ending this process. An
// ignored signal stays ignored across exec, which is why start_worker resets SIGPIPE for the
// worker.
void ignore_broken_pipes() { ::signal(SIGPIPE, SIG_IGN); }

WorkerProcess start_worker(const std::string& program_path, const std::string& variable, const std::string& value) {
    int tasks[2];
    int results[2];
    if (::pipe2(tasks, O_CLOEXEC) != 0) IoError::raise(std::error_code(errno, std::generic_category()), "pipe");
    if (::pipe2(results, O_CLOEXEC) != 0) {
        ::close(tasks[0]);
        ::close(tasks[1]);
        IoError::raise(std::error_code(errno, std::generic_category()), "pipe");
    }
    // Only the two pipes beside the standard streams, every signal at its default and
    // none blocked.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, tasks[0], WORKER_TASK_FD);
    posix_spawn_file_actions_adddup2(&actions, results[1], WORKER_RESULT_FD);
    // Actions run in the order added, so the pipe ends are copied to 3 and 4 before everything
    // from 5 up is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, WORKER_RESULT_FD + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // The mask is otherwise inherited from the calling thread, and end_on_stop_requests blocks
    // SIGINT and SIGTERM there.
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : {SIGPIPE, SIGINT, SIGTERM}) sigaddset(&defaults, signal_number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The mask and the default set are ignored unless these flags name them.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, variable.c_str(), variable.size()) != 0) environment.emplace_back(*entry);
    environment.push_back(variable + "=" + value);
    std::vector<char*> envp;
    // The pointers lead into the strings of `environment`, so it must be complete by now: a later
    // push_back could move them.
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = program_path;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so `failed` rather than errno goes into the
    // exception.
    int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(tasks[0]);
    ::close(results[1]);
    if (failed != 0) {
        ::close(tasks[1]);
        ::close(results[0]);
        IoError::raise(std::error_code(failed, std::generic_category()), program);
    }
    // With this process's copies of the worker's ends closed, a read of `result_fd` can reach end
    // of file once the worker is gone.
    return WorkerProcess{pid, tasks[1], results[0]};
}

void close_worker_pipes(WorkerProcess& worker) {
    ::close(worker.task_fd);
    ::close(worker.result_fd);
    // poll skips negative descriptors, so wait_for_results never reports a worker closed here.
    worker.task_fd = worker.result_fd = -1;
}

// Blocks until the process ends and tells how in words: killed by signal 9 gives "worker process
// died with signal 9 (Killed)".
std::string wait_for_worker(WorkerProcess& worker) {
    int status = 0;
    pid_t pid = pid_t(worker.id);
    worker.id = -1;
    if (::waitpid(pid, &status, 0) != pid) return "worker process ended unexpectedly";
    if (WIFSIGNALED(status))
        return std::string("worker process died with signal ") + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    return "worker process exited with status " + std::to_string(WEXITSTATUS(status));
}

// Answers positions in `workers`, in ascending order. There is no timeout, so at least one worker
// must still have its result pipe open.
std::vector<std::size_t> wait_for_results(const std::vector<const WorkerProcess*>& workers) {
    std::vector<pollfd> watched;
    for (const WorkerProcess* worker : workers) watched.push_back({worker->result_fd, POLLIN, 0});
    while (::poll(watched.data(), watched.size(), -1) < 0)
        if (errno != EINTR) throw RuntimeFailure(std::string("waiting for workers failed: ") + std::strerror(errno));
    std::vector<std::size_t> ready;
    // A hang-up sets `revents` too, so a worker that died counts as ready and the read that
    // follows finds the end.
    for (std::size_t i = 0; i < watched.size(); ++i)
        if (watched[i].revents != 0) ready.push_back(i);
    return ready;
}

}  // namespace orvane::platform
