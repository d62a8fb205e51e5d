#pragma once
// Writes sidecars on a thread of its own, after the change that calls for them has been
// answered. Changes of one photo that come faster than the writing are coalesced: the
// sidecar is written once, with the marks the project holds when its turn comes. A failure
// is kept for the status (the project document keeps the mark whatever happens here) and
// the photo is written again on its next change.
#include "json/json.hpp"

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

class SidecarWriter {
public:
    // The writer of the process, reading the sidecar settings from `settings_file`.
    static SidecarWriter& shared();

    explicit SidecarWriter(std::filesystem::path settings_file);
    ~SidecarWriter();
    SidecarWriter(const SidecarWriter&) = delete;
    SidecarWriter& operator=(const SidecarWriter&) = delete;

    // The photos' marks changed; their sidecars (and with pairing on, those of the other
    // files of their RAW+JPEG pairs) are written when sidecars are on.
    void photos_changed(const std::filesystem::path& project_file, const std::vector<std::string>& photos);

    // Every photo of the project, asked for by the person: written whatever the setting,
    // with progress in the status. Raises what reading the project file raises.
    void write_all(const std::filesystem::path& project_file);

    // {"pending": photos waiting, "total" and "written" of the last write-all, "failures":
    // [{"photo", "error"}] of the photos whose last write failed}.
    json::Object status(const std::filesystem::path& project_file);

    // Sidecars that could not be read (by the import), kept among the failures until the
    // photo's sidecar is written.
    void note_unreadable(const std::filesystem::path& project_file, const std::map<std::string, std::string>& unreadable);

    // Returns once nothing is waiting or being written (tests and benchmarks).
    void wait_idle();

private:
    struct Queue {
        std::set<std::string> changed;  // written only when sidecars are on
        std::set<std::string> asked;    // written in any case (write-all)
        std::size_t total = 0;
        std::size_t written = 0;
        std::map<std::string, std::string> failures;
    };
    struct Work;

    void run();
    void write(const std::filesystem::path& project_file, Work work);
    void record(const std::filesystem::path& project_file, const std::string& photo, const std::string& failure,
                bool asked);

    std::filesystem::path settings_file_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::map<std::filesystem::path, Queue> queues_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace orvane
