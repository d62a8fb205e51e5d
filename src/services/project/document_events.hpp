#pragma once
// Changes of project documents, told to the pages that watch them: every page open on a
// project follows the marks made in any other (a second window, a browser tab) without
// reading the document again.
#include "json/json.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

// One written change: the document's new revision and the one it was made over, with the
// records of the photos it changed (and the album map when albums changed). Without
// photos the whole document may have changed (a save, a job's results, a repair).
struct DocumentChange {
    std::string revision;
    std::string previous;
    std::optional<json::Object> photos;
    std::optional<json::Object> albums;
};

// Tells every watch of `file` of the change. Cheap when nobody watches.
void publish_document_change(const std::filesystem::path& file, const DocumentChange& change);

// Whether any page watches `file` (so that a change is worth describing).
bool document_watched(const std::filesystem::path& file);

// How many watches are open, over all documents.
std::size_t document_watch_count();

// One page's watch of one document, from its creation to its end; changes published
// meanwhile wait in it, in the order they were published.
class DocumentWatch {
public:
    explicit DocumentWatch(std::filesystem::path file);
    ~DocumentWatch();
    DocumentWatch(const DocumentWatch&) = delete;
    DocumentWatch& operator=(const DocumentWatch&) = delete;

    // The next change, waiting at most `patience` for it; nothing when none came.
    std::optional<DocumentChange> next(std::chrono::milliseconds patience);

    struct Queue;

private:
    std::filesystem::path file_;
    std::shared_ptr<Queue> queue_;
};

}  // namespace orvane
