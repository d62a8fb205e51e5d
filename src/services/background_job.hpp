#pragma once
// The one frame the program's long jobs run in (the audit, the clustering, the ingest):
// a record in the progress registry under the job's key whose state member is named
// after the job ("audit", "cluster", "ingest"), stored whole when the job starts; a worker
// thread of its own; progress set on that record; a cancel asked by the person or by
// stopping the program, seen by the worker at its next check; and one end, "done",
// "cancelled" or "error" with a console line, whatever the worker does.
//
// Stopping the program (the window's close, SIGINT, SIGTERM) gives running jobs
// JOB_STOP_WAIT in all: jobs that drain are left to end by themselves, every other job is
// asked to cancel and ends after the step it is in (the file it copies, the photo it
// measures), so no job is cut off halfway through a write it has begun. A job still running
// when that time is up is cut off with the process; what it writes is replaced whole or
// not at all (safe writes, temporary names), so that costs only the unfinished step.
#include "json/json.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::chrono::milliseconds JOB_STOP_WAIT{3000};

// What stopping the program does to a running job.
enum class AtStop {
    Cancel,  // asked to cancel, waited for
    Drain,   // waited for, never asked to cancel (its work must not be left undone)
};

// Raised by check_cancel(): the worker leaves what it is doing, and the frame ends the job
// "cancelled" with nothing printed.
struct JobCancelled {};

class BackgroundJob {
public:
    // The job of state member `state` on the registry's record `key`.
    BackgroundJob(std::string key, std::string state);

    const std::string& key() const { return key_; }

    // Stores `record` as the key's whole record; it must hold the state member.
    void start(json::Object record) const;
    // For a job whose record the key shares with other jobs: the state "running", the
    // others' members kept; a key without a record gets `first_record` whole.
    void start_beside(json::Object first_record) const;
    // Sets `fields` on the record.
    void progress(const json::Object& fields) const;
    // Changes the record in one locked step (see change_progress).
    void change(const std::function<void(json::Object& record)>& change) const;

    // True once a cancel was asked: the state is "cancelling", or the program is stopping.
    bool cancel_requested() const;
    // Raises JobCancelled once a cancel was asked, for workers that stop by leaving.
    void check_cancel() const;
    // True when the program's stop asked this job to cancel.
    bool stopped() const { return stop_->load(); }

    // A state still "running" becomes "done" ("cancelled" when the program's stop asked),
    // "cancelling" becomes "cancelled"; a state the job has ended itself ("error") stays.
    void finish() const;
    // Prints `line` followed by the failure's text and sets the state "error" with `fields`.
    void fail(std::string_view line, const std::exception& failure, json::Object fields = {}) const;

    // Asks the job of `state` on `key` to stop at its next check: "running" becomes
    // "cancelling". False when that job is not running.
    static bool request_cancel(std::string_view key, std::string_view state);

private:
    friend class RunningJobs;

    std::string key_;
    std::string state_;
    std::shared_ptr<std::atomic<bool>> stop_;
};

// Runs `work` on a thread of its own and ends the job as the frame says: finish() once
// `work` returns or leaves with JobCancelled, fail(failure_line, ...) when it raises. The job's start record must be
// stored before (so that a status read right after the start sees the job).
void run_in_background(BackgroundJob job, AtStop at_stop, std::string failure_line,
                       std::function<void(const BackgroundJob& job)> work);

// What stopping the program does to the jobs running now: those that cancel are asked
// to, and every one is waited for until all have ended or `within` has passed. Answers
// how many are still running. Jobs started later run as usual.
std::size_t stop_background_jobs(std::chrono::milliseconds within = JOB_STOP_WAIT);

// Returns once no job runs (benchmarks, which time whole jobs).
void wait_for_background_jobs();

}  // namespace orvane
