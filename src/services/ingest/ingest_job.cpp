/*
 * Keeps one ingest in two records: progress in memory for status calls, and a start record on disk
 * that outlives the process. claim() comes before start(), which creates the lists and counters
 * that verified(), landed(), note() and count() then change. finish() normally removes the start
 * record while fail() leaves it, and unfinished() turns one left behind into a request that can be
 * started again.
 */
#include "services/ingest/ingest_job.hpp"

#include "json/safe_write.hpp"
#include "services/path_exists.hpp"
#include "services/progress_registry.hpp"

#include <mutex>

namespace orvane {
namespace fs = std::filesystem;

namespace {

// One lock for the whole process, not a member, because separate IngestJob objects can name the
// same job.json.
std::mutex start_record_lock;

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string state_of(const json::Object& record) {
    const json::Value* state = record.if_contains("ingest");
    return state && state->is_string() ? std::string(state->get_string()) : std::string();
}

// The states in which a run owns the record: claim() refuses on them, and unfinished() offers
// nothing to resume.
bool is_active(const json::Object& record) {
    std::string state = state_of(record);
    return state == "planning" || state == "running" || state == "cancelling";
}

std::int64_t number(const json::Object& record, std::string_view field) {
    const json::Value* value = record.if_contains(field);
    return value && value->is_number() ? value->to_number<std::int64_t>() : 0;
}

// Speed over the whole run so far, which a photographer reads better than a jumpy
// momentary figure; time left from it.
void add_rates(json::Object& record) {
    // The steady clock has no fixed epoch, so only the difference from "started" means anything
    // outside; the raw value is therefore erased from the answer.
    double elapsed = steady_seconds() - (record.contains("started") ? record["started"].to_number<double>() : 0.0);
    record.erase("started");
    json::Value* destinations = record.if_contains("destinations");
    if (!destinations || !destinations->is_array()) return;
    for (json::Value& entry : destinations->get_array()) {
        json::Object& destination = entry.as_object();
        double done = static_cast<double>(number(destination, "bytes_done"));
        double left = static_cast<double>(number(destination, "bytes_total")) - done;
        // With 400 MB done of 1000 MB after 20 s, speed is 20 MB/s and the 600 MB left take 30 s.
        // Before the first byte speed is 0, and the time left becomes null.
        double speed = elapsed > 0 ? done / elapsed : 0.0;
        destination["speed"] = speed;
        destination["seconds_left"] = speed > 0 ? left / speed : json::Value(nullptr);
    }
}

}  // namespace

bool IngestJob::claim() {
    bool claimed = false;
    change_progress(INGEST_PROGRESS_KEY, [&claimed](json::Object& record) {
        // Test and replacement sit in one change_progress call; apart, two starts could both see
        // an inactive record. Replacing the whole record also drops the previous run's lists and
        // counters.
        if (is_active(record)) return;
        record = json::Object{{"ingest", "planning"}};
        claimed = true;
    });
    return claimed;
}

void IngestJob::release() { update_progress(INGEST_PROGRESS_KEY, json::Object{{"ingest", "idle"}}); }

void IngestJob::start(const IngestRequest& request, const std::vector<DestinationTotals>& totals) {
    json::Object saved = request.to_json();
    saved["state"] = "running";
    // Comes before the state turns to "running", so a run cut off later has left its request
    // behind.
    json::safe_write_json(start_record(), saved, start_record_lock);
    json::Array destinations;
    std::int64_t files_total = 0;
    for (const DestinationTotals& destination : totals) {
        destinations.push_back(json::Object{{"path", destination.path},
                                            {"files_done", 0},
                                            {"files_total", static_cast<std::int64_t>(destination.files)},
                                            {"bytes_done", 0},
                                            {"bytes_total", static_cast<std::int64_t>(destination.bytes)}});
        // The overall figure is the largest destination's, not the sum: 300 files for one and 280
        // for the other give 300.
        files_total = std::max(files_total, static_cast<std::int64_t>(destination.files));
    }
    frame_.start(json::Object{{"ingest", "running"},
                                                       {"files_total", files_total},
                                                       {"known", 0},
                                                       {"already_there", 0},
                                                       {"destinations", destinations},
                                                       {"project_dir", ""},
                                                       {"culling", "idle"},
                                                       {"landed", json::Array{}},
                                                       {"request", request.to_json()},
                                                       {"retried", json::Array{}},
                                                       {"failed", json::Array{}},
                                                       {"renamed", json::Array{}},
                                                       {"started", steady_seconds()}});
}

void IngestJob::verified(std::size_t index, std::uintmax_t bytes) {
    change_progress(INGEST_PROGRESS_KEY, [&](json::Object& record) {
        json::Object& destination = record["destinations"].as_array().at(index).as_object();
        destination["files_done"] = number(destination, "files_done") + 1;
        destination["bytes_done"] = number(destination, "bytes_done") + static_cast<std::int64_t>(bytes);
    });
}

void IngestJob::landed(const fs::path& file) {
    change_progress(INGEST_PROGRESS_KEY, [&](json::Object& record) {
        json::Array& landed = record["landed"].as_array();
        landed.emplace_back(file.generic_string());
        // Entries arrive one at a time, so dropping the oldest one holds the limit: the 25th
        // pushes out the first.
        if (landed.size() > LANDED_SHOWN) landed.erase(landed.begin());
    });
}

void IngestJob::note(std::string_view list, json::Value entry) {
    change_progress(INGEST_PROGRESS_KEY, [&](json::Object& record) { record[list].as_array().push_back(entry); });
}

void IngestJob::count(std::string_view field) {
    change_progress(INGEST_PROGRESS_KEY, [&](json::Object& record) { record[field] = number(record, field) + 1; });
}

void IngestJob::set(std::string_view field, json::Value value) {
    update_progress(INGEST_PROGRESS_KEY, json::Object{{field, std::move(value)}});
}

bool IngestJob::cancel_requested() const { return frame_.cancel_requested(); }

bool IngestJob::request_cancel() { return BackgroundJob::request_cancel(INGEST_PROGRESS_KEY, "ingest"); }

void IngestJob::finish() {
    if (!frame_.stopped()) {
        std::error_code ignored;
        // The file goes before the frame ends the run: once the state is inactive, unfinished()
        // looks for it and would offer a completed ingest again.
        std::lock_guard guard(start_record_lock);
        fs::remove(start_record(), ignored);
    }
    frame_.finish();
}

void IngestJob::fail(const std::exception& failure) {
    frame_.fail("Ingest failed: ", failure, json::Object{{"error", failure.what()}});
}

std::optional<json::Object> IngestJob::progress() {
    std::optional<json::Object> record = copy_progress(INGEST_PROGRESS_KEY);
    if (record) add_rates(*record);
    return record;
}

std::optional<IngestRequest> IngestJob::unfinished() const {
    std::optional<json::Object> record = copy_progress(INGEST_PROGRESS_KEY);
    // A running ingest has its start record on disk too, so the state is tested first; otherwise a
    // live run would look like one cut off.
    if (record && is_active(*record)) return std::nullopt;
    if (!path_exists(start_record())) return std::nullopt;
    try {
        json::Value saved = json::parse(json::read_file(start_record()));
        if (saved.is_object()) return IngestRequest::from_json(saved.get_object());
    } catch (const std::exception&) {
        // A start record that cannot be read offers nothing to resume.
    }
    return std::nullopt;
}

}  // namespace orvane
