// The job frame: a cancel seen by the worker, one error end whatever the worker raises,
// and what stopping the program does to jobs still running.
#include "services/background_job.hpp"

#include "failures.hpp"
#include "services/progress_registry.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvane {
namespace {

// A gate the test opens for a worker, and the worker's word that it has reached it.
class Gate {
public:
    void arrive() {
        std::unique_lock lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void wait_for_arrival() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return arrived_; });
    }
    void open() {
        std::lock_guard guard(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool open_ = false;
};

std::string state_of(std::string_view key, std::string_view state) {
    std::optional<json::Object> record = copy_progress(key);
    if (!record || !record->contains(state)) return "";
    return std::string(record->at(state).as_string());
}

// Waits for the worker's end, which the record shows; the test's time limit bounds it.
std::string end_of(std::string_view key, std::string_view state) {
    for (;;) {
        std::string now = state_of(key, state);
        if (now != "running" && now != "cancelling") return now;
        std::this_thread::yield();
    }
}

// A worker that steps until it is asked to cancel, counting its steps in the record.
void step_until_cancelled(const BackgroundJob& job, Gate& gate) {
    gate.arrive();
    std::int64_t steps = 0;
    while (!job.cancel_requested()) job.progress({{"steps", ++steps}});
}

TEST(BackgroundJob, ACancelIsSeenAtTheNextCheckAndEndsTheJobCancelled) {
    BackgroundJob job("/jobs/cancel", "audit");
    job.start({{"audit", "running"}, {"steps", 0}});
    EXPECT_FALSE(BackgroundJob::request_cancel("/jobs/cancel", "export"));  // another job's state
    Gate gate;
    gate.open();
    run_in_background(job, AtStop::Cancel, "never printed: ", [&](const BackgroundJob& running) {
        step_until_cancelled(running, gate);
    });
    gate.wait_for_arrival();
    EXPECT_TRUE(BackgroundJob::request_cancel("/jobs/cancel", "audit"));
    EXPECT_EQ(end_of("/jobs/cancel", "audit"), "cancelled");
    EXPECT_FALSE(BackgroundJob::request_cancel("/jobs/cancel", "audit"));  // nothing runs now
    EXPECT_FALSE(job.stopped());
}

// A worker that leaves by check_cancel() ends cancelled, with nothing printed and its
// progress so far kept.
TEST(BackgroundJob, AWorkerThatLeavesAtItsCheckEndsCancelled) {
    BackgroundJob job("/jobs/leaves", "cluster");
    job.start_beside({{"audit", "done"}, {"cluster", "idle"}});
    EXPECT_EQ(*copy_progress("/jobs/leaves"), (json::Object{{"audit", "done"}, {"cluster", "running"}}));
    Gate gate;
    ::testing::internal::CaptureStdout();
    run_in_background(job, AtStop::Cancel, "never printed: ", [&](const BackgroundJob& running) {
        running.progress({{"groups", 1}});
        gate.arrive();
        running.check_cancel();
        running.progress({{"groups", 2}});
    });
    gate.wait_for_arrival();
    ASSERT_TRUE(BackgroundJob::request_cancel("/jobs/leaves", "cluster"));
    gate.open();
    EXPECT_EQ(end_of("/jobs/leaves", "cluster"), "cancelled");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(*copy_progress("/jobs/leaves"), (json::Object{{"audit", "done"}, {"cluster", "cancelled"}, {"groups", 1}}));

    // A second start beside the other jobs keeps their members.
    job.start_beside({{"cluster", "idle"}});
    EXPECT_EQ(copy_progress("/jobs/leaves")->at("audit"), "done");
    EXPECT_EQ(copy_progress("/jobs/leaves")->at("cluster"), "running");
}

TEST(BackgroundJob, WhateverTheWorkerRaisesTheJobEndsInErrorWithItsLine) {
    struct Case {
        std::string key;
        std::function<void(const BackgroundJob&)> work;
        std::string line;  // what the console shows, empty for none
        std::string end;
    };
    std::vector<Case> cases{
        {"/jobs/raises", [](const BackgroundJob&) { throw IoError("[Errno 28] No space left on device"); },
         "Job failed: [Errno 28] No space left on device\n", "error"},
        {"/jobs/raises-midway",
         [](const BackgroundJob& job) {
             job.progress({{"steps", 3}});
             throw std::runtime_error("the card was pulled");
         },
         "Job failed: the card was pulled\n", "error"},
        // A job that ends itself in error is not turned into "done" by the frame.
        {"/jobs/ends-itself", [](const BackgroundJob& job) { job.progress({{"cluster", "error"}}); }, "", "error"},
        {"/jobs/ends-well", [](const BackgroundJob& job) { job.progress({{"steps", 1}}); }, "", "done"},
    };
    for (const Case& one : cases) {
        BackgroundJob job(one.key, "cluster");
        job.start({{"cluster", "running"}});
        ::testing::internal::CaptureStdout();
        run_in_background(job, AtStop::Cancel, "Job failed: ", one.work);
        std::string end = end_of(one.key, "cluster");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), one.line) << one.key;
        EXPECT_EQ(end, one.end) << one.key;
    }
    EXPECT_EQ(copy_progress("/jobs/raises-midway")->at("steps"), 3);
}

TEST(BackgroundJob, FailingKeepsTheRecordAndAddsTheFieldsGiven) {
    BackgroundJob job("/jobs/fields", "ingest");
    job.start({{"ingest", "running"}, {"files_total", 4}});
    ::testing::internal::CaptureStdout();
    job.fail("Ingest failed: ", std::runtime_error("gone"), {{"error", "gone"}});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Ingest failed: gone\n");
    EXPECT_EQ(*copy_progress("/jobs/fields"),
              (json::Object{{"ingest", "error"}, {"files_total", 4}, {"error", "gone"}}));
}

// Stopping the program cancels the jobs that cancel and waits for the ones that drain: the
// cancelled job opens the draining job's gate, so the stop can only return once both ended.
TEST(BackgroundJob, StoppingTheProgramCancelsOneJobAndDrainsTheOther) {
    Gate draining_gate;
    BackgroundJob draining("/jobs/stop-drain", "export");
    draining.start({{"export", "running"}, {"written", 0}});
    run_in_background(draining, AtStop::Drain, "never printed: ", [&](const BackgroundJob& job) {
        draining_gate.arrive();
        for (std::int64_t written = 1; written <= 50; ++written) {
            EXPECT_FALSE(job.cancel_requested());
            job.progress({{"written", written}});
        }
    });
    Gate cancelling_gate;
    cancelling_gate.open();
    BackgroundJob cancelling("/jobs/stop-cancel", "ingest");
    cancelling.start({{"ingest", "running"}});
    run_in_background(cancelling, AtStop::Cancel, "never printed: ", [&](const BackgroundJob& job) {
        step_until_cancelled(job, cancelling_gate);
        draining_gate.open();
    });
    draining_gate.wait_for_arrival();
    cancelling_gate.wait_for_arrival();

    EXPECT_EQ(stop_background_jobs(std::chrono::minutes(1)), 0u);
    EXPECT_TRUE(cancelling.stopped());
    EXPECT_FALSE(draining.stopped());
    EXPECT_EQ(state_of("/jobs/stop-cancel", "ingest"), "cancelled");
    EXPECT_EQ(*copy_progress("/jobs/stop-drain"), (json::Object{{"export", "done"}, {"written", 50}}));
}

// A job that does not end within the stop's time is counted as still running, and it ends
// as usual later; a job started after a stop runs as usual.
TEST(BackgroundJob, AStopSaysWhatIsStillRunningWhenItsTimeIsUp) {
    Gate gate;
    BackgroundJob slow("/jobs/slow", "audit");
    slow.start({{"audit", "running"}});
    run_in_background(slow, AtStop::Drain, "never printed: ", [&](const BackgroundJob&) { gate.arrive(); });
    gate.wait_for_arrival();
    EXPECT_EQ(stop_background_jobs(std::chrono::milliseconds(20)), 1u);
    EXPECT_EQ(state_of("/jobs/slow", "audit"), "running");
    gate.open();
    EXPECT_EQ(stop_background_jobs(std::chrono::minutes(1)), 0u);
    EXPECT_EQ(state_of("/jobs/slow", "audit"), "done");

    BackgroundJob later("/jobs/after-stop", "audit");
    later.start({{"audit", "running"}});
    Gate later_gate;
    bool asked_to_cancel = true;
    run_in_background(later, AtStop::Cancel, "never printed: ", [&](const BackgroundJob& job) {
        asked_to_cancel = job.cancel_requested();
        later_gate.arrive();
    });
    later_gate.wait_for_arrival();
    EXPECT_FALSE(asked_to_cancel);
    later_gate.open();
    EXPECT_EQ(end_of("/jobs/after-stop", "audit"), "done");
}

}  // namespace
}  // namespace orvane
