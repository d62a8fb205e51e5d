#pragma once
// The one place every write of a project document goes through, under the project
// document lock.
//
// A shoot of 100,000 photos is a 40 MB document, and a photographer marks photo after
// photo: parsing it anew for every mark would cost more than the mark. So the document of
// the last edit stays parsed in memory. Whether it is still the file's content is decided
// by the file's revision: every write made here moves its file's revision on, and a file
// replaced or rewritten by another program is noticed by its identity (device, inode,
// size, modification and change times) no longer being the one written here. The
// identity alone is not enough for writes made here: on file systems with coarse times (FAT, exFAT, network
// shares, ext2) a freed inode comes back at once with the same size and time.
//
// The revision also lets a whole-document save refuse to replace changes it has not seen.
// It names one written state of the file for as long as this process runs; a revision
// from an earlier run never matches.
#include "failures.hpp"
#include "json/json.hpp"
#include "services/project/revision_condition.hpp"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Serialises every write of a project document, and the read, change and write of the
// photo endpoints and of the jobs' final writes.
extern std::mutex project_write_lock;

// The file's current revision; nothing when there is no file.
std::optional<std::string> document_revision(const std::filesystem::path& file);

// What an edit wrote: the new revision, and the one it was made over. A client that holds
// `previous` has seen everything in `current` but its own change, so it may take `current`
// as the revision it holds; any other client has not seen the document in between.
struct DocumentEdit {
    std::string previous;
    std::string current;
};

// Reads the document (or takes the kept one), applies `change` to it and writes it. A
// change that raises leaves the file as it was and keeps nothing.
DocumentEdit edit_document(const std::filesystem::path& file,
                           const std::function<void(json::Object& document)>& change);

// The same step for a document that changes its file: reads `from`, applies `change`,
// writes the result to `to` and removes `from`, all in one locked step, so no change
// addressed to `from` can land in between and be lost. Changes addressed to `from` later
// raise MissingDocument naming `new_place`. When `from` cannot be removed, `to` is removed
// again and IoError raised.
DocumentEdit move_document(const std::filesystem::path& from, const std::filesystem::path& to,
                           std::string_view new_place, const std::function<void(json::Object& document)>& change);

// A project document that is not there (any more): the text names where its project was
// moved to when it was.
struct MissingDocument : NotFoundError {
    using NotFoundError::NotFoundError;
};

// Raises MissingDocument when there is no document at `file`.
void require_document(const std::filesystem::path& file);

// Lets `look` read the current document under the lock, for work that must see the latest
// changes (the sidecar writer); the document stays parsed for the next edit. `look` must
// be quick: every photo change waits for it.
void look_at_document(const std::filesystem::path& file,
                      const std::function<void(const json::Object& document)>& look);

// `listener` is told the file after every write of a project document made here, under
// the document lock: it must only take note (the sidecar writer compares the document
// later, on its own thread). One listener; a later call replaces it.
void on_document_written(std::function<void(const std::filesystem::path& file)> listener);

// `listener` is told each move of a project document (`move_document`), in its locked step,
// once the document is at its new place: what belongs to the project file moves with it
// (the sidecar writer's ledger). One listener; a later call replaces it.
void on_document_moved(std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> listener);

// Replaces the document whole and answers the new revision. With a condition the file's
// current revision does not meet, raises RevisionConflict and writes nothing. A file that
// a move removed is not written again: raises MissingDocument naming its new place.
std::string replace_document(const std::filesystem::path& file, const json::Value& document,
                             const std::optional<RevisionCondition>& condition = std::nullopt);

// Writes a new project's document (a created or imported project), also where a project
// was moved away from.
std::string create_document(const std::filesystem::path& file, const json::Value& document);

}  // namespace orvane
