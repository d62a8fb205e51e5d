#pragma once
// The running ingest as the rest of the program sees it, in one small class: the start
// record on disk (what was asked, kept until the ingest ends, so that a run killed or cut
// off by a pulled card is known at the next start), and, through the job frame, its
// progress in the progress registry, the cancel flag, and how it ends, with an error or not.
#include "json/json.hpp"
#include "services/background_job.hpp"
#include "services/ingest/ingest_request.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The progress registry's key of the ingest: not a path, so no project's key can be it.
inline constexpr std::string_view INGEST_PROGRESS_KEY = "ingest";
inline constexpr std::size_t LANDED_SHOWN = 24;

struct DestinationTotals {
    std::string path;
    std::size_t files = 0;
    std::uintmax_t bytes = 0;
};

class IngestJob {
public:
    // The start record is <folder>/job.json; `frame` is the job the ingest runs in.
    explicit IngestJob(std::filesystem::path folder, BackgroundJob frame = ingest_frame())
        : folder_(std::move(folder)), frame_(std::move(frame)) {}

    // The frame of an ingest, before it runs.
    static BackgroundJob ingest_frame() { return BackgroundJob(std::string(INGEST_PROGRESS_KEY), "ingest"); }

    // Claims the ingest: false when one is running already. Stores a progress record in
    // the state "planning" so that a second start is refused while this one plans.
    static bool claim();
    // Gives a claim back that never started (its plan was refused).
    static void release();

    // Writes the start record and the progress record ("running", what each destination
    // is to receive). Raises IoError when the start record cannot be written.
    void start(const IngestRequest& request, const std::vector<DestinationTotals>& totals);

    // One file verified (or found already there) in destination `index`.
    void verified(std::size_t index, std::uintmax_t bytes);
    // A file given its final name in the primary destination: the record keeps the latest
    // LANDED_SHOWN, which the web UI shows filling in while the copy runs.
    void landed(const std::filesystem::path& file);
    // Appends `entry` to the list `list` of the record ("retried", "failed", "renamed").
    void note(std::string_view list, json::Value entry);
    // Adds one to the counter `field` ("known", "already_there").
    void count(std::string_view field);
    void set(std::string_view field, json::Value value);

    bool cancel_requested() const;
    // Asks the running ingest to stop after the file it is copying; false when none runs.
    static bool request_cancel();

    // "done", or "cancelled" when a cancel came; the start record is removed, unless the
    // cancel came from stopping the program, which leaves the ingest to resume like a run
    // cut off.
    void finish();
    // "error" with the failure's text; the start record stays, so the ingest can resume.
    void fail(const std::exception& failure);

    // The progress record with each destination's speed (bytes per second) and time left
    // (seconds); nothing when no ingest ran since the program started.
    static std::optional<json::Object> progress();
    // The request of an ingest that started and never ended (killed, or ended with an
    // error), when none is running now.
    std::optional<IngestRequest> unfinished() const;

private:
    std::filesystem::path start_record() const { return folder_ / "job.json"; }

    std::filesystem::path folder_;
    BackgroundJob frame_;
};

}  // namespace orvane
