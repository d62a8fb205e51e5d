// GET /api/projects/events?project_dir=...: the changes of one project's document as
// server-sent events, one stream per open page. The stream opens with the document's
// current revision ("revision"), then sends each change ("change": its revision, the one
// it was made over, and the changed photos' records, or no photos when the whole document
// may have changed). It ends after a while and the page's event source opens it again: a
// page that compares the revision it holds with the first event misses nothing, and no
// server thread is held by a page that has gone.
//
// GET /api/projects/document?project_dir=...: the document as stored, with its revision,
// for a page that must read it again to follow it: unlike loading, it repairs nothing,
// writes nothing and leaves the recent list alone (the album map is answered in its
// current form).
#include "api/failure_answers.hpp"
#include "api/project/projects_module.hpp"
#include "api/project/projects_revision.hpp"
#include "api/project_dir_request.hpp"
#include "api/server_events.hpp"
#include "http/validation.hpp"
#include "services/path_exists.hpp"
#include "services/project/document_events.hpp"
#include "services/project/document_store.hpp"

#include <chrono>

namespace orvane::api {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each stream holds one server thread: a few windows are expected, never dozens.
constexpr std::size_t MAX_STREAMS = 8;
constexpr auto STREAM_LIFETIME = std::chrono::seconds(25);
constexpr auto WAKE_EVERY = std::chrono::milliseconds(250);  // to notice a page that has gone
json::Object change_data(const DocumentChange& change) {
    json::Object data{{"revision", change.revision}, {"previous", change.previous}};
    data["photos"] = change.photos ? json::Value(*change.photos) : json::Value(nullptr);
    if (change.albums) data["albums"] = *change.albums;
    return data;
}

void follow(const fs::path& file, http::StreamSink& sink) {
    DocumentWatch watch(file);  // before the revision is read, so that no change falls between
    std::string revision = document_revision(file).value_or("");
    if (!sink.write(RECONNECT_SOON) || !sink.write(server_event("revision", json::Object{{"revision", revision}})))
        return;
    for (auto until = Clock::now() + STREAM_LIFETIME; Clock::now() < until && sink.open();) {
        if (std::optional<DocumentChange> change = watch.next(WAKE_EVERY))
            if (!sink.write(server_event("change", change_data(*change)))) return;
    }
}

fs::path existing_project_file(const ProjectsModule& module, const http::Request& request) {
    auto query = http::query_record(request, ProjectDirRequest::record());
    fs::path file = module.projects._get_project_file(query.project_dir);
    if (!path_exists(file)) throw HttpError(404, "Project configuration file not found.");
    return file;
}

http::Response stored_document(const ProjectsModule& module, const http::Request& request) {
    fs::path file = existing_project_file(module, request);
    std::string revision = document_revision(file).value_or("");  // before the read, as a load takes it
    json::Value document = answering_document_failures("Error reading a followed project:",
                                                       "Failed to read the project: ",
                                                       [&] { return ProjectService::read_document(file); });
    module.projects._normalise_albums(document.get_object());
    http::Response answer = http::Response::json(document);
    set_revision_tag(answer, revision);
    return answer;
}

http::Response project_events(const ProjectsModule& module, const http::Request& request) {
    fs::path file = existing_project_file(module, request);
    if (document_watch_count() >= MAX_STREAMS)
        throw HttpError(503, "Too many windows follow projects at once; close one and reload this page.");
    http::Response answer;
    answer.content_type = "text/event-stream";
    answer.set_header("Cache-Control", "no-cache");
    answer.stream = [file](http::StreamSink& sink) { follow(file, sink); };
    return answer;
}

}  // namespace

void add_event_routes(http::Router& router, std::shared_ptr<ProjectsModule> module) {
    router.get("/events", [module](const http::Request& request) { return project_events(*module, request); });
    router.get("/document", [module](const http::Request& request) { return stored_document(*module, request); });
}

}  // namespace orvane::api
