/*
 * Carries an ingest from request to copied files, and afterwards guards what may be done with the
 * card. start() claims the single slot, plans on the caller's thread and hands the plan to a
 * background run, which copies the shots and feeds the culling. status() joins the progress in
 * memory with the start record on disk, and resume() sends that record's request through start()
 * again. delete_sources() relies on the source records, not on the progress figures alone, before
 * it removes a file.
 */
#include "services/ingest/ingest_service.hpp"

#include "failures.hpp"
#include "services/ingest/culling_feed.hpp"
#include "services/ingest/source_record.hpp"
#include "services/ingest/source_volumes.hpp"
#include "services/ingest/volume_watch.hpp"
#include "services/project/project_key.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>

// POSIX leaves the declaration of this variable to the program; run_program() passes it on so that
// the child gets the same environment, PATH included.
extern char** environ;

namespace orvane {
namespace fs = std::filesystem;

namespace {

json::Object planned_file(const IngestPlan& plan, const CardFile& file) {
    // Uses the facts of the first shot whatever `file` is, so the plan must hold a shot and `file`
    // must belong to it. Files of one shot share a base name and differ by extension.
    const Shot& shot = plan.shots.front();
    fs::path target = fs::path(folder_for(plan.request.templates, shot.facts)) /
                      (base_name_for(plan.request.templates, shot.facts) + file.extension);
    return json::Object{{"source", file.path().generic_string()}, {"target", target.generic_string()}};
}

std::int64_t planned_files(const IngestPlan& plan) {
    std::int64_t files = 0;
    for (const Shot& shot : plan.shots) files += static_cast<std::int64_t>(shot.files.size());
    return files;
}

void run_ingest(const IngestPlan& plan, const fs::path& folder, const IngestHooks& hooks, const BackgroundJob& frame) {
    IngestJob job(folder, frame);
    try {
        job.start(plan.request, plan.totals);
        job.set("card_files", planned_files(plan));  // what deleting the card would delete
        // Declared after `job`, which its callback holds by reference, and inside the try, so that
        // it is destroyed before the catch block records the failure.
        CullingFeed feed(plan.request.primary, [&job](const std::string& project_dir) {
            job.set("project_dir", json::Value(std::string_view(project_dir)));
        });
        // A copy of the caller's hooks with one callback replaced: the feed gets each file first,
        // then the caller's own callback runs if there is one.
        IngestHooks feeding = hooks;
        bool fed = false;
        feeding.on_primary_file = [&](const fs::path& file) {
            // Said before the copies can end, so that "done" never shows while files wait.
            if (!std::exchange(fed, true)) job.set("culling", "running");
            feed.add(file);
            if (hooks.on_primary_file) hooks.on_primary_file(file);
        };
        copy_shots(plan, folder, job, feeding);
        // The copies are the ingest; thumbnails and audits of the last files may take a
        // while longer, and the record says when they are done.
        job.finish();
        feed.finish();
        job.set("culling", "done");
    } catch (const std::exception& failure) {
        // The feed has taken in what landed before the failure (its end waits for that).
        job.fail(failure);
        job.set("culling", "done");
    }
}

// Per destination, the card files the sources' records hold a verified copy of there.
json::Array verified_copies(const fs::path& folder, const IngestRequest& request) {
    json::Array verified;
    for (const fs::path& destination : request.destinations()) {
        std::size_t files = 0;
        // Counts are summed over the sources: two cards with 120 and 80 verified files give 200
        // for this destination.
        for (const std::string& source : request.sources)
            files += SourceRecord(folder, source).verified_count(normalised_project_key(destination.string()));
        verified.push_back(json::Object{{"path", destination.generic_string()}, {"files", static_cast<std::int64_t>(files)}});
    }
    return verified;
}

std::optional<SourceVolume> listed_volume(const std::string& path) {
    for (SourceVolume& volume : removable_volumes())
        if (volume.path == path) return volume;
    return std::nullopt;
}

int run_program(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // The pointers lead into `arguments`, which stays alive throughout the call; the cast only
    // meets the signature, as posix_spawnp does not change the texts. No shell is involved, so a
    // path with spaces stays one argument.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) < 0) return -1;
    // Exit codes run from 0 to 255, so -1 stands apart for a program that did not start, could not
    // be waited for or was ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

IngestService::IngestService(fs::path folder, IngestHooks hooks) : folder_(std::move(folder)), hooks_(std::move(hooks)) {}

json::Array IngestService::sources() {
    json::Array listed;
    for (const SourceVolume& volume : removable_volumes()) listed.push_back(volume.to_json());
    return listed;
}

std::uint64_t IngestService::source_changes() { return machine_volume_watch().changes(); }

std::uint64_t IngestService::wait_for_source_change(std::uint64_t seen, std::chrono::milliseconds patience) {
    return machine_volume_watch().wait_past(seen, patience);
}

json::Object IngestService::preview(const IngestRequest& request) const {
    // The same planning as in start(), but without a claim, so a preview leaves the progress
    // record as it is.
    IngestPlan plan = plan_ingest(request, folder_, hooks_);
    json::Array first;
    if (!plan.shots.empty())
        for (const CardFile& file : plan.shots.front().files) first.push_back(planned_file(plan, file));
    json::Array destinations;
    for (const DestinationTotals& totals : plan.totals)
        destinations.push_back(json::Object{{"path", totals.path},
                                            {"files", static_cast<std::int64_t>(totals.files)},
                                            {"bytes", static_cast<std::int64_t>(totals.bytes)}});
    return json::Object{{"shots", static_cast<std::int64_t>(plan.shots.size())},
                        {"files", planned_files(plan)},
                        {"first", first},
                        {"destinations", destinations}};
}

void IngestService::start(const IngestRequest& request) const {
    // Claimed before planning, which reads the request's sources and may take time; a second start
    // in that interval is refused.
    if (!IngestJob::claim()) throw AlreadyExistsError("An ingest is running already.");
    std::shared_ptr<IngestPlan> plan;
    try {
        plan = std::make_shared<IngestPlan>(plan_ingest(request, folder_, hooks_));
    } catch (...) {
        // Without this the record would stay at "planning" and each later start would be refused.
        IngestJob::release();
        throw;
    }
    // The closure holds its own folder and hooks and a share of the plan, because it may run after
    // start() has returned and its locals are gone.
    run_in_background(IngestJob::ingest_frame(), AtStop::Cancel, "Ingest failed: ",
                      [plan, folder = folder_, hooks = hooks_](const BackgroundJob& frame) {
                          run_ingest(*plan, folder, hooks, frame);
                      });
}

void IngestService::resume() const {
    std::optional<IngestRequest> unfinished = IngestJob(folder_).unfinished();
    if (!unfinished) throw NotFoundError("There is no interrupted ingest to resume.");
    start(*unfinished);
}

bool IngestService::cancel() { return IngestJob::request_cancel(); }

json::Object IngestService::status() const {
    std::optional<json::Object> progress = IngestJob::progress();
    IngestJob job(folder_);
    std::optional<IngestRequest> unfinished = job.unfinished();
    if (!unfinished) return progress.value_or(json::Object{{"ingest", "idle"}});
    json::Object answer = progress.value_or(json::Object{});
    // A progress record means the run ended in this process, so its state, such as "error", is
    // kept. Without one, the start record comes from an earlier process and the state is
    // "interrupted".
    answer["ingest"] = progress ? answer["ingest"] : json::Value("interrupted");
    answer["request"] = unfinished->to_json();
    answer["resumable"] = true;
    answer["verified"] = verified_copies(folder_, *unfinished);
    return answer;
}

std::size_t IngestService::delete_sources(const IngestRequest& request) const {
    std::optional<json::Object> progress = IngestJob::progress();
    if (!progress || (*progress)["ingest"] != "done" || !(*progress)["failed"].as_array().empty())
        throw InvalidValueError("The card is deleted only after an ingest that ended with every file verified.");
    std::vector<std::string> keys;
    // Has to be normalised as in verified_copies(), since the source records are looked up by this
    // key.
    for (const fs::path& destination : request.destinations()) keys.push_back(normalised_project_key(destination.string()));
    std::vector<Shot> shots = card_shots(request.source_paths(), request.first_sequence);
    // Every file is checked before any is deleted: one unverified file keeps the whole card.
    std::map<fs::path, std::unique_ptr<SourceRecord>> records;
    std::vector<fs::path> verified;
    for (const Shot& shot : shots)
        for (const CardFile& file : shot.files) {
            // One record is opened per source and reused for its other files; the map creates an
            // empty slot on first use.
            auto& record = records[file.source];
            if (!record) record = std::make_unique<SourceRecord>(folder_, file.source);
            for (const std::string& key : keys)
                if (!record->verified_in(file, shot.facts.local_time, key))
                    throw InvalidValueError("'" + file.relative + "' has no verified copy in every destination; "
                                            "nothing was deleted.");
            verified.push_back(file.path());
        }
    std::size_t deleted = 0;
    for (const fs::path& file : verified) {
        std::error_code failure;
        // A file already gone gives false with no error, so it is passed over without being
        // counted. A real failure ends the loop, and files removed before it stay removed.
        if (fs::remove(file, failure)) ++deleted;
        if (failure) IoError::raise(failure, file);
    }
    return deleted;
}

void IngestService::unmount(const std::string& path) {
    // Looked up before any program runs, so only a mount path from the current list reaches the
    // commands; the lookup also supplies the device that udisksctl needs.
    std::optional<SourceVolume> volume = listed_volume(path);
    if (!volume) throw InvalidValueError("'" + path + "' is not a removable volume Orvane found.");
    // udisks unmounts what the desktop mounted without privileges; umount serves the rest.
    if (run_program({"udisksctl", "unmount", "--no-user-interaction", "-b", volume->device}) == 0) return;
    if (run_program({"umount", path}) == 0) return;
    throw RuntimeFailure("The system refused to unmount '" + path + "'; a program may still have files open on it.");
}

}  // namespace orvane
