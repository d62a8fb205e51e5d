#pragma once
// The work of one ingest: what each destination is to receive, the room it needs, and
// the copies themselves, shot by shot in capture order, each verified before it is named.
#include "services/ingest/card_shots.hpp"
#include "services/ingest/ingest_job.hpp"
#include "services/ingest/ingest_request.hpp"
#include "services/ingest/verified_copy.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace orvane {

struct IngestHooks {
    ReadBackHook read_back;
    // The bytes free to this program on the file system of a folder (statvfs when empty).
    std::function<std::uintmax_t(const std::filesystem::path& folder)> free_space;
    // Each file given its final name in the primary destination (or found there already).
    std::function<void(const std::filesystem::path& file)> on_primary_file;
};

struct IngestPlan {
    IngestRequest request;
    std::vector<Shot> shots;
    std::vector<DestinationTotals> totals;  // what each destination is still to receive
};

// Reads the cards and the source records (in `record_folder`). A source or destination
// that is not a folder raises NotFoundError; bad templates, or a destination without room
// for what it is to receive, raise InvalidValueError with the figures.
IngestPlan plan_ingest(const IngestRequest& request, const std::filesystem::path& record_folder,
                       const IngestHooks& hooks);

// Copies what the plan found, stopping after the current shot when the job is cancelled.
// A copy that does not read back as written is tried once more and then reported by name;
// nothing unverified takes a final name, and nothing already there is replaced. A file
// that cannot be read or written ends the ingest with the failure (raised).
void copy_shots(const IngestPlan& plan, const std::filesystem::path& record_folder, IngestJob& job,
                const IngestHooks& hooks);

}  // namespace orvane
