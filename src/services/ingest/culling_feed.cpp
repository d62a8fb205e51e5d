/*
 * Takes files from the copying thread through a locked queue and brings them into the project on a
 * worker thread. add() queues a file and wakes run(), which empties the queue in one go and gives
 * the batch to take_in(). That edits the project document twice: first to add the records, so that
 * watchers see the photos early, then to store the audits once the slow work is done. finish()
 * lets the queue run dry and joins the worker, so files must be added before it is called.
 */
#include "services/ingest/culling_feed.hpp"

#include "config.hpp"
#include "console.hpp"
#include "services/analysis/photo_audit.hpp"
#include "services/metadata/metadata_cache.hpp"
#include "services/project/document_events.hpp"
#include "services/project/document_store.hpp"
#include "services/project/project_document.hpp"
#include "services/project/project_service.hpp"
#include "services/thumbnails/image_service.hpp"

#include <map>

namespace orvane {
namespace fs = std::filesystem;

namespace {

// A workspace open on the project takes in the records as they are written: the photos it
// does not hold yet join its grid, the others take their new metrics.
void tell_watchers(const fs::path& document, const DocumentEdit& edit, json::Object records) {
    publish_document_change(document, {edit.current, edit.previous, std::move(records), std::nullopt});
}

}  // namespace

// The worker starts inside the initialiser list and uses the lock, the queue and the flags at
// once. Members are built in the order of their declaration, so worker_ has to stay the last one
// declared.
CullingFeed::CullingFeed(fs::path primary, std::function<void(const std::string&)> opened)
    : primary_(std::move(primary)), opened_(std::move(opened)), worker_([this] { run(); }) {}

// A std::thread destroyed while still joinable ends the program, so the worker is joined here even
// when nobody called finish().
CullingFeed::~CullingFeed() { finish(); }

void CullingFeed::add(const fs::path& file) {
    std::lock_guard guard(lock_);
    waiting_.push_back(file);
    changed_.notify_one();
}

void CullingFeed::finish() {
    {
        std::lock_guard guard(lock_);
        // Set under the lock, so that the worker cannot miss the change between testing its
        // condition and going to sleep.
        finishing_ = true;
        changed_.notify_one();
    }
    // After the first join the thread is no longer joinable, which makes a second call, such as
    // the destructor's, harmless.
    if (worker_.joinable()) worker_.join();
}

// Files are taken in batches: whatever landed while the last batch was worked on.
void CullingFeed::run() {
    for (;;) {
        std::vector<fs::path> batch;
        {
            std::unique_lock guard(lock_);
            changed_.wait(guard, [this] { return finishing_ || !waiting_.empty(); });
            // Tested on the queue and not on finishing_: files still waiting when finish() is
            // called are worked on before the thread ends.
            if (waiting_.empty()) return;
            // The swap leaves the queue empty and lets the lock go before the slow work, so add()
            // does not wait for a decoder.
            batch.swap(waiting_);
        }
        try {
            take_in(batch);
        } catch (const std::exception& failure) {
            // The copies stand whatever happens here; the project can be opened and audited by hand.
            print_line(std::string("Ingest could not add photos to the project: ") + failure.what());
        }
    }
}

void CullingFeed::take_in(const std::vector<fs::path>& files) {
    ProjectService projects;
    std::string project_dir = primary_.string();
    // Read and written on the worker thread alone, so it needs no lock. It stays false when
    // creating the project fails, and the next batch then tries again.
    if (!project_ready_) {
        if (!projects.has_project(project_dir)) projects.create_project(primary_.filename().string(), project_dir);
        project_ready_ = true;
        opened_(project_dir);
    }
    std::vector<std::string> relatives;
    // Photos are keyed by their path below the primary folder: /p/day/a.jpg under /p is stored as
    // day/a.jpg.
    for (const fs::path& file : files) relatives.push_back(file.lexically_relative(primary_).generic_string());
    fs::path document = projects._get_project_file(project_dir);
    json::Object joined;
    DocumentEdit joining = edit_document(document, [&](json::Object& project) {
        json::Object& photos = project["photos"].as_object();
        for (const std::string& relative : relatives) {
            // A photo the project already holds keeps its record with all that is in it; it is
            // still passed on to the watchers.
            if (!photos.contains(relative)) photos[relative] = new_photo_record();
            joined[relative] = photos[relative];
        }
    });
    tell_watchers(document, joining, std::move(joined));

    ImageService images(config::paths().default_cache_dir);
    std::map<std::string, PhotoAudit> audits;
    for (std::size_t at = 0; at < files.size(); ++at) {
        // A failed thumbnail costs only the thumbnail: the file is still audited and the rest of
        // the batch goes on.
        try {
            images.get_thumbnail(files[at]);
        } catch (const std::exception& failure) {
            print_line("Ingest could not make the thumbnail of '" + files[at].string() + "': " + failure.what());
        }
        audits[relatives[at]] = audit_single_photo(files[at]);
    }
    MetadataCache(config::paths().default_cache_dir).facts(primary_, relatives);
    json::Object audited;
    DocumentEdit auditing = edit_document(document, [&](json::Object& project) {
        json::Object& photos = project["photos"].as_object();
        for (const auto& [relative, audit] : audits) {
            json::Value* photo = photos.if_contains(relative);
            // The document may have changed between the two edits. A photo removed in the meantime
            // is left out instead of being brought back.
            if (!photo || !photo->is_object()) continue;
            json::Value& metrics = photo->as_object()["metrics"];
            if (!metrics.is_object()) metrics = json::Object{};
            store_audit(metrics.as_object(), audit);
            // Copied after the audit is stored, so that the watchers receive the record with its
            // new metrics.
            audited[relative] = *photo;
        }
    });
    tell_watchers(document, auditing, std::move(audited));
}

}  // namespace orvane
