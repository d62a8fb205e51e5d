/*
 * Works out what each destination still lacks, checks that it fits, and copies it under names that
 * clash with nothing. plan_ingest compares the shots with the source records and returns a plan
 * only when there is room; copy_shots then clears old temporary files and hands the shots one by
 * one to a ShotCopier. For each destination the copier picks a name, writes a temporary file,
 * verifies it, places it and records it. The source records link the two halves and later runs: a
 * file recorded as verified in a destination is neither counted nor copied there again.
 */
#include "services/ingest/ingest_copy.hpp"

#include "failures.hpp"
#include "file_replacement.hpp"
#include "config.hpp"
#include "console.hpp"
#include "platform/files.hpp"
#include "services/ingest/content_hash.hpp"
#include "services/ingest/source_record.hpp"
#include "services/interrupted_writes.hpp"
#include "services/project/project_key.hpp"
#include "services/project/settings_service.hpp"
#include "services/sidecars/sidecar_files.hpp"
#include "services/text_case.hpp"

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace orvane {
namespace fs = std::filesystem;

namespace {

// The source record of each source, by the source's path as asked.
class SourceRecords {
public:
    // A source listed twice keeps its first record, so both mentions share it.
    SourceRecords(const fs::path& folder, const std::vector<std::string>& sources) {
        for (const std::string& source : sources)
            records_.try_emplace(source, std::make_unique<SourceRecord>(folder, fs::path(source)));
    }
    // The key is the source's text exactly as the request gave it. A CardFile whose source is
    // spelt differently would make at() throw.
    SourceRecord& of(const CardFile& file) const { return *records_.at(file.source.string()); }

private:
    std::map<std::string, std::unique_ptr<SourceRecord>> records_;
};

// One normalised form serves both the source records and the comparison of primary with backup, so
// the two agree on what counts as the same folder.
std::string destination_key(const fs::path& destination) { return normalised_project_key(destination.string()); }

std::uintmax_t statvfs_free(const fs::path& folder) {
    auto space = platform::volume_space(folder);
    if (!space) IoError::raise(std::error_code(errno, std::generic_category()), folder);
    return space->free;
}

// Decimal units, rounded: 1500000000 bytes read as 1.50 GB. Need and free space can round to the
// same text, which is why check_room gives the exact bytes as well.
std::string gigabytes(std::uintmax_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

void require_folder(const fs::path& folder, std::string_view kind) {
    std::error_code failure;
    if (!fs::is_directory(folder, failure))
        throw NotFoundError("The " + std::string(kind) + " folder '" + folder.string() +
                            "' does not exist or is not a folder.");
}

// Destinations on one file system share its room, so their needs add up.
void check_room(const IngestPlan& plan, const IngestHooks& hooks) {
    // Keyed by device: 60 GB for the primary and 60 GB for the backup on one disk make a need of
    // 120 GB, so 100 GB free is refused although each would fit alone.
    std::map<std::uint64_t, std::uintmax_t> needed;
    std::vector<std::uint64_t> devices;
    for (const DestinationTotals& destination : plan.totals) {
        auto facts = platform::file_status(destination.path);
        if (!facts) IoError::raise(std::error_code(errno, std::generic_category()), destination.path);
        devices.push_back(facts->device);
        needed[facts->device] += destination.bytes;
    }
    // A second pass, because a device's sum is complete only after every destination has been
    // added. `devices` runs parallel to plan.totals. A need equal to the free space passes.
    for (std::size_t at = 0; at < plan.totals.size(); ++at) {
        const fs::path folder(plan.totals[at].path);
        std::uintmax_t free = hooks.free_space ? hooks.free_space(folder) : statvfs_free(folder);
        std::uintmax_t need = needed[devices[at]];
        if (need > free)
            throw InvalidValueError("Not enough free space in '" + folder.string() + "': the ingest needs " +
                                    gigabytes(need) + " (" + std::to_string(need) + " bytes), " + gigabytes(free) +
                                    " (" + std::to_string(free) + " bytes) are free. Nothing was copied.");
    }
}

// Whether a name can be used for a file: nothing is there, the very same bytes are there, or
// something else holds it.
enum class TargetState { Free, Same, Taken };

// One shot on its way to all destinations. The bytes read for the first destination are kept for
// the next, so the card is normally read once, and not at all for a file whose bytes nobody asks
// for.
struct ShotCopy {
    const Shot& shot;
    std::vector<std::optional<SourceBytes>> read;  // per file of the shot, read when first needed

    // The reference holds until the entry is reset for a second attempt; callers ask again instead
    // of keeping it across that.
    const SourceBytes& bytes(std::size_t at) {
        if (!read[at]) read[at] = read_source(shot.files[at].path());
        return *read[at];
    }
};

// Carries the state of one run over its shots, above all the names already given out. It holds
// references to the plan, the job and the hooks, which must outlive it.
class ShotCopier {
public:
    ShotCopier(const IngestPlan& plan, const fs::path& record_folder, IngestJob& job, const IngestHooks& hooks)
        : plan_(plan), records_(record_folder, plan.request.sources), job_(job), hooks_(hooks) {
        // destinations_ and keys_ are filled side by side, so one index serves both, and the job
        // as well. Index 0 is treated as the primary by record().
        for (const fs::path& destination : plan.request.destinations()) {
            destinations_.push_back(destination);
            keys_.push_back(destination_key(destination));
        }
        // The settings are read only when there is a caption to write; otherwise naming_ stays
        // empty and caption() returns at once.
        if (!plan.request.caption.empty())
            naming_ = sidecar_naming(SettingsService(config::paths().settings_file).get_settings().sidecar_naming);
    }

    void copy(const Shot& shot) {
        ShotCopy copy{shot, std::vector<std::optional<SourceBytes>>(shot.files.size())};
        // Counted before any copying, because record() adds to the same source records and a file
        // copied just now would otherwise pass for known. A file known in only one of two
        // destinations is not counted.
        for (std::size_t file = 0; file < shot.files.size(); ++file)
            if (known_everywhere(shot, file)) job_.count("known");
        for (std::size_t destination = 0; destination < destinations_.size(); ++destination)
            copy_into(copy, destination);
    }

private:
    bool known_everywhere(const Shot& shot, std::size_t file) const {
        for (const std::string& key : keys_)
            if (!records_.of(shot.files[file]).verified_in(shot.files[file], shot.facts.local_time, key)) return false;
        return true;
    }

    // The tests run from cheap to dear: the names of this run, existence, size, and only then a
    // hash of the whole file read from the disk.
    TargetState state_of(ShotCopy& copy, std::size_t file, const fs::path& target) {
        // A name given in this run is taken even when the bytes are equal, so two identical files
        // on the cards each get a copy of their own. Lower case makes IMG_1.JPG and img_1.jpg
        // clash, as they would on a file system that ignores case.
        if (claimed_.contains(lower_case(target.string()))) return TargetState::Taken;
        std::error_code failure;
        if (!fs::exists(target, failure)) return TargetState::Free;
        const SourceBytes& bytes = copy.bytes(file);
        // A size that cannot be read counts as taken: in doubt the copier moves on to another
        // name.
        if (fs::file_size(target, failure) != bytes.bytes.size() || failure) return TargetState::Taken;
        return content_hash_from_disk(target) == bytes.hash ? TargetState::Same : TargetState::Taken;
    }

    void copy_into(ShotCopy& copy, std::size_t destination) {
        const Shot& shot = copy.shot;
        std::vector<std::size_t> needed;
        for (std::size_t file = 0; file < shot.files.size(); ++file)
            if (!records_.of(shot.files[file]).verified_in(shot.files[file], shot.facts.local_time, keys_[destination]))
                needed.push_back(file);
        // Returns before the folder is made, so a shot already verified here leaves no empty
        // folder behind.
        if (needed.empty()) return;

        fs::path folder = destinations_[destination] / folder_for(plan_.request.templates, shot.facts);
        std::error_code failure;
        fs::create_directories(folder, failure);
        if (failure) IoError::raise(failure, folder);
        std::string base = base_name_for(plan_.request.templates, shot.facts);

        // The first name free (or holding these very files) for every file of the shot, so
        // that a pair keeps one base name.
        std::vector<TargetState> states;
        std::string name;
        for (int clash = 0;; ++clash) {
            name = collision_name(base, clash);
            // Started afresh for each candidate name, so that states[at] below belongs to
            // needed[at] under the name finally chosen. If A.JPG is taken and A.CR3 is free, both
            // move on to the next name.
            states.clear();
            for (std::size_t file : needed) states.push_back(state_of(copy, file, folder / (name + shot.files[file].extension)));
            if (std::find(states.begin(), states.end(), TargetState::Taken) == states.end()) break;
        }
        for (std::size_t at = 0; at < needed.size(); ++at) {
            std::size_t file = needed[at];
            fs::path target = folder / (name + shot.files[file].extension);
            if (name != base)
                job_.note("renamed", json::Object{{"file", shot.files[file].relative}, {"target", target.generic_string()}});
            // A file found with the same bytes needs no copy but still goes through record(), so
            // that the next run knows it without hashing.
            if (states[at] == TargetState::Same) {
                job_.count("already_there");
            } else if (!copy_verified(copy, file, destination, target)) {
                // A failed copy is not recorded and adds nothing to the verified totals; the other
                // file of the pair still gets its turn.
                continue;
            }
            record(copy, file, destination, target);
        }
    }

    // Two attempts, each from a fresh read of the card; false when both failed to verify
    // (or the name was taken meanwhile by another program), which is reported by name.
    bool copy_verified(ShotCopy& copy, std::size_t file, std::size_t destination, const fs::path& target) {
        const CardFile& card_file = copy.shot.files[file];
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The fault may lie in the bytes read the first time, so they are dropped and bytes()
            // goes back to the card.
            if (attempt > 0) copy.read[file].reset();
            fs::path temporary = temporary_beside(target);
            // The bytes go to a temporary name beside the target, so an interrupted or damaged
            // copy does not appear under a final name.
            if (write_verified(copy.bytes(file), temporary, hooks_.read_back)) {
                if (place_without_overwrite(temporary, target)) return true;
                std::error_code ignored;
                // The error code keeps a failed removal from throwing, so the clash itself still
                // gets reported.
                fs::remove(temporary, ignored);
                fail(card_file, destination, "Another program created '" + target.string() + "' during the copy.");
                return false;
            }
            // Noted after the first failure only; the second one is reported by the fail() below
            // the loop.
            if (attempt == 0)
                job_.note("retried", json::Object{{"file", card_file.relative}, {"destination", destinations_[destination].generic_string()}});
        }
        fail(card_file, destination, "The copy did not read back as it was written, twice; it was not kept.");
        return false;
    }

    // Adds a note to the job and does not throw, so the run goes on with the next file.
    void fail(const CardFile& file, std::size_t destination, const std::string& error) {
        job_.note("failed", json::Object{{"file", file.relative},
                                         {"destination", destinations_[destination].generic_string()},
                                         {"error", error}});
    }

    void record(ShotCopy& copy, std::size_t file, std::size_t destination, const fs::path& target) {
        const CardFile& card_file = copy.shot.files[file];
        // Comes after the file has its final name, so the record does not run ahead of the disk. A
        // run that stops in between finds the file again as Same next time, under the same
        // templates. The hash is that of the bytes last read, the ones that were verified.
        records_.of(card_file).add(card_file, copy.shot.facts.local_time, copy.bytes(file).hash, keys_[destination], target);
        claimed_.insert(lower_case(target.string()));
        caption(destination, target);
        job_.verified(destination, card_file.size);
        // Only the primary's files are reported as landed and passed to the hook; a backup copy
        // ends here.
        if (destination != 0) return;
        job_.landed(target);
        if (hooks_.on_primary_file) hooks_.on_primary_file(target);
    }

    // The photographer's caption goes into the copy's sidecar, never into the photo. A
    // sidecar that cannot be written leaves the verified copy as it is.
    void caption(std::size_t destination, const fs::path& target) {
        if (!naming_) return;
        try {
            write_caption_sidecar(destinations_[destination], sidecar_name(target, *naming_), plan_.request.caption);
        } catch (const std::exception& failure) {
            print_line("Ingest could not write the caption into the sidecar of '" + target.string() + "': " + failure.what());
        }
    }

    const IngestPlan& plan_;
    std::optional<SidecarNaming> naming_;
    SourceRecords records_;
    IngestJob& job_;
    const IngestHooks& hooks_;
    std::vector<fs::path> destinations_;
    std::vector<std::string> keys_;
    std::set<std::string> claimed_;  // final names given in this run, without letter case
};

// A run killed while it wrote leaves temporary files in the folders it was filling; no
// other program writes such names there.
void remove_interrupted_copies(const IngestPlan& plan) {
    // Many shots share a folder, and the set makes sure that each folder is cleaned once.
    std::set<fs::path> folders;
    for (const fs::path& destination : plan.request.destinations())
        for (const Shot& shot : plan.shots) folders.insert(destination / folder_for(plan.request.templates, shot.facts));
    for (const fs::path& folder : folders) remove_interrupted_writes(folder, std::chrono::seconds(0));
}

}  // namespace

IngestPlan plan_ingest(const IngestRequest& request, const fs::path& record_folder, const IngestHooks& hooks) {
    // Templates, sources and destinations are checked before card_shots, as reading the metadata
    // of whole cards is the slow part.
    check_templates(request.templates);
    if (request.sources.empty()) throw InvalidValueError("No source was chosen.");
    for (const fs::path& destination : request.destinations()) require_folder(destination, "destination");
    // Compared by normalised key, so two spellings of one folder are caught where normalising
    // makes them equal. An empty backup means that none was asked for.
    if (!request.backup.empty() && destination_key(request.primary) == destination_key(request.backup))
        throw InvalidValueError("The backup folder is the primary folder; a backup must be a copy elsewhere.");

    IngestPlan plan{request, card_shots(request.source_paths(), request.first_sequence), {}};
    SourceRecords records(record_folder, request.sources);
    for (const fs::path& destination : request.destinations()) {
        DestinationTotals totals{destination.generic_string()};
        std::string key = destination_key(destination);
        // Counts what the record does not show as verified here: of ten files of 20 MB with four
        // recorded, six files and 120 MB remain. A file that is there but not recorded still
        // counts, so the need may come out too high.
        for (const Shot& shot : plan.shots)
            for (const CardFile& file : shot.files)
                if (!records.of(file).verified_in(file, shot.facts.local_time, key)) {
                    ++totals.files;
                    totals.bytes += file.size;
                }
        plan.totals.push_back(std::move(totals));
    }
    check_room(plan, hooks);
    return plan;
}

void copy_shots(const IngestPlan& plan, const fs::path& record_folder, IngestJob& job, const IngestHooks& hooks) {
    // Must run before the copier starts, since its own temporary files lie in these same folders.
    remove_interrupted_copies(plan);
    // One copier for the whole run: a new one per shot would forget the names given to earlier
    // shots.
    ShotCopier copier(plan, record_folder, job, hooks);
    for (const Shot& shot : plan.shots) {
        // Asked between shots and not within one, so a cancelled run does not leave half a pair
        // behind.
        if (job.cancel_requested()) return;
        copier.copy(shot);
    }
}

}  // namespace orvane
