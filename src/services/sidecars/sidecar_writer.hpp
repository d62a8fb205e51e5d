#pragma once
// Keeps the sidecars in step with the project documents, on a thread of its own, after the
// change that calls for them has been answered.
//
// Every write of a project document is reported to the writer (document_store.hpp); the
// writer then compares the document with the one it saw last, photo by photo, and writes
// the sidecars of the photos whose stars, pick or reject or albums changed, whichever
// path made the change. Changes that come faster than the writing are coalesced: a
// sidecar is written once, with the marks the project holds when its turn comes.
//
// Before it writes a sidecar that another program changed since Orvane last wrote or read
// it (sidecar_ledger.hpp), the writer takes that program's changes into the project and
// says so. When a project is opened it compares the ledger with the document and with the
// sidecars on disk, so that writes cut short by a crash or a quit are made then, and it
// removes its own interrupted temporary files from the shoot folder.
//
// A failure is kept for the status (the project document keeps the mark whatever happens
// here) and the photo is written again on its next change or the next opening.
#include "json/json.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

class SidecarLedger;
class SidecarUnits;
struct SidecarUnit;

class SidecarWriter {
public:
    // The writer of the process, reading the sidecar settings from `settings_file`; it
    // listens to every project document write from its first use on.
    static SidecarWriter& shared();

    explicit SidecarWriter(std::filesystem::path settings_file);
    ~SidecarWriter();
    SidecarWriter(const SidecarWriter&) = delete;
    SidecarWriter& operator=(const SidecarWriter&) = delete;

    // A project document was written; its sidecars are brought in step when sidecars are on.
    void document_written(const std::filesystem::path& project_file);

    // A project document moved (under the document lock, in the move's step): the project's
    // ledger, waiting photos and status follow it to `to`.
    void document_moved(const std::filesystem::path& from, const std::filesystem::path& to);

    // A project was created or loaded: the ledger is compared with it (see above).
    void project_opened(const std::filesystem::path& project_file);

    // Every photo of the project, asked for by the person: written whatever the setting,
    // with progress in the status. Raises what reading the project file raises.
    void write_all(const std::filesystem::path& project_file);

    // Reads every sidecar of the project's photos and takes them into the document: a
    // sidecar Orvane has seen before only with what changed in it since, one it has not
    // whole. Answers {"read", "changed", "unreadable": [{"photo", "error"}]}; unreadable
    // sidecars stay among the failures until the photo's sidecar is written.
    json::Object read_all(const std::filesystem::path& project_file);

    // {"pending": photos waiting, "idle": nothing waiting, being compared or written, "total" and "written" of the last write-all, "failures":
    // [{"photo", "error"}] of the photos whose last write failed, "taken_in": the changes
    // of other editors taken into the project, newest last}.
    json::Object status(const std::filesystem::path& project_file);

    // Returns once nothing is waiting or being written (tests and benchmarks).
    void wait_idle();

    // Before the program ends: writes what is waiting for at most `budget`, then keeps the
    // ledgers and flushes the shoots' file systems, waiting for that at most a second more.
    // What is left is written when its project is next opened.
    void drain(std::chrono::milliseconds budget);

private:
    struct Project;
    struct Due;

    void run();
    void cycle(const std::filesystem::path& project_file, Project& project, std::unique_lock<std::mutex>& lock);
    void look_for_changes(const std::filesystem::path& project_file, Project& project, bool opened);
    void remove_own_temporaries(const std::filesystem::path& project_file, Project& project);
    // Answers whether the turn ended a write of every photo (the file system is then flushed).
    bool write_due(const std::filesystem::path& project_file, Project& project, std::vector<Due> due);
    void keep_ledgers_and_flush();
    void record_failure(Project& project, const std::string& photo, const std::string& failure);
    Project& project_of(const std::filesystem::path& project_file);
    bool has_work() const;

    std::filesystem::path settings_file_;
    // Guards the queues; never held while a document is looked at or a file written.
    std::mutex mutex_;
    // Held by whoever uses the ledgers and the comparison state (the writer's thread, a full
    // read); taken before mutex_.
    std::mutex work_mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<std::filesystem::path, std::unique_ptr<Project>> projects_;
    // Projects a move put another in place of, kept while the writer's thread may still use them.
    std::vector<std::unique_ptr<Project>> replaced_;
    bool busy_ = false;
    bool stopping_ = false;
    bool draining_ = false;
    std::thread thread_;
};

}  // namespace orvane
