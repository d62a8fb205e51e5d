#pragma once
// The ingest as the API sees it: the sources found, a preview of the naming, starting,
// cancelling and resuming an ingest, its progress, and what may be done with the cards
// afterwards. One ingest runs at a time, on a thread of its own.
#include "json/json.hpp"
#include "services/ingest/ingest_copy.hpp"
#include "services/ingest/ingest_request.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace orvane {

class IngestService {
public:
    // The start record and the source records live in `folder` (<app-data>/ingest).
    explicit IngestService(std::filesystem::path folder, IngestHooks hooks = {});

    // The removable volumes mounted now.
    static json::Array sources();
    // How many times the machine's volumes may have changed; waiting at most `patience`
    // for more than `seen`.
    static std::uint64_t source_changes();
    static std::uint64_t wait_for_source_change(std::uint64_t seen, std::chrono::milliseconds patience);

    // The number of shots and files, their bytes, and the first shot's files as they would
    // be named in the primary destination. Raises as plan_ingest.
    json::Object preview(const IngestRequest& request) const;

    // Plans the ingest (refusing, with the figures, a destination without room) and starts
    // it. Raises AlreadyExistsError while another ingest runs.
    void start(const IngestRequest& request) const;
    // Starts the ingest that never ended again; NotFoundError when there is none.
    void resume() const;
    // False when no ingest runs.
    static bool cancel();

    // The running or last ingest's progress; after a restart, the ingest that never ended
    // ("interrupted", with its request and what its sources' records hold as verified),
    // else "idle".
    json::Object status() const;

    // Deletes the card files of the last ingest, which must have ended "done" with no
    // failure, each file only once the records show it verified in every destination.
    // Answers the number deleted. Raises InvalidValueError otherwise.
    std::size_t delete_sources(const IngestRequest& request) const;

    // Unmounts a removable volume listed by sources(). Raises InvalidValueError for another
    // path, RuntimeFailure when the system refuses.
    static void unmount(const std::string& path);

private:
    std::filesystem::path folder_;
    IngestHooks hooks_;
};

}  // namespace orvane
