// The album map's changes and the burst grouping's clock, each one change of the project
// document under its lock (services/project/album_map_edits.hpp), as photo changes are:
// POST /api/projects/albums/create, /albums/rename, /albums/recolor, /albums/delete and
// /api/projects/burst-time and /api/projects/clock-offset. Each answer names the revision it wrote and the one it was
// made over (see set_edit_tags).
#include "api/failure_answers.hpp"
#include "api/project/projects_module.hpp"
#include "api/project/projects_revision.hpp"
#include "api/project_lookup.hpp"
#include "http/validation.hpp"
#include "models/project_models.hpp"
#include "services/project/album_map_edits.hpp"

namespace orvane::api {
namespace {

using models::Presence;

constexpr const char* PROJECT_DIR = "Absolute path to the project source directory.";
constexpr const char* ALBUM_NAME = "The album's name.";

// One struct serves all four album changes. A field that the chosen record does not list keeps its
// initial value: a delete body, for instance, leaves `new_name` and `color` empty, `position`
// without a value and `members` empty.
struct AlbumRequest {
    std::string project_dir;
    std::string album_name;
    std::string new_name;                 // rename
    std::string color;                    // create, recolour
    std::optional<std::int64_t> position; // create: its place in the map
    std::vector<AlbumMember> members;     // create: photos that get it back
};

// The `create` record refers to this one while it is being built; as a function-local static it is
// constructed by that call, whatever the order of other statics.
const models::RecordOf<AlbumMember>& album_member() {
    static const models::RecordOf<AlbumMember> item{
        "AlbumMember",
        {
            {"path", &AlbumMember::path, Presence::Required, "Relative path of the photo inside the project."},
            {"at", &AlbumMember::at, Presence::Required, "The album's place in the photo's album list."},
        },
    };
    return item;
}

// The fields each change needs beside the project and the album.
const models::RecordOf<AlbumRequest>& album_request(std::string_view change) {
    using R = AlbumRequest;
    // The first call builds all four records, whichever change it asks for, because control passes
    // every static before the choice below.
    static const models::RecordOf<R> create{
        "AlbumCreateRequest",
        {
            {"project_dir", &R::project_dir, Presence::Required, PROJECT_DIR},
            {"album_name", &R::album_name, Presence::Required, ALBUM_NAME},
            {"color", &R::color, Presence::Required, "The album's colour."},
            {"position", &R::position, Presence::Defaulted, "Its place in the album list; the end when null."},
            {"members", &R::members, album_member(), "Photos that get the album back (an album put back).",
             Presence::Defaulted},
        },
    };
    static const models::RecordOf<R> rename{
        "AlbumRenameRequest",
        {
            {"project_dir", &R::project_dir, Presence::Required, PROJECT_DIR},
            {"album_name", &R::album_name, Presence::Required, ALBUM_NAME},
            {"new_name", &R::new_name, Presence::Required, "The album's new name."},
        },
    };
    static const models::RecordOf<R> recolor{
        "AlbumRecolorRequest",
        {
            {"project_dir", &R::project_dir, Presence::Required, PROJECT_DIR},
            {"album_name", &R::album_name, Presence::Required, ALBUM_NAME},
            {"color", &R::color, Presence::Required, "The album's new colour."},
        },
    };
    static const models::RecordOf<R> remove{
        "AlbumDeleteRequest",
        {
            {"project_dir", &R::project_dir, Presence::Required, PROJECT_DIR},
            {"album_name", &R::album_name, Presence::Required, ALBUM_NAME},
        },
    };
    // The names must match those in add_album_routes and the tests in change_album. Anything not
    // matched here falls through to the delete record, so a new kind of change needs its own test
    // above the last return, both here and in change_album.
    if (change == "create") return create;
    if (change == "rename") return rename;
    if (change == "recolor") return recolor;
    return remove;
}

struct BurstTimeRequest {
    std::string project_dir;
    std::string burst_time_source;
};

// The allowed values come from models::time_source_choices(), called once when the record is first
// built.
const models::RecordOf<BurstTimeRequest>& burst_time_request() {
    using R = BurstTimeRequest;
    static const models::RecordOf<R> request{
        "BurstTimeRequest",
        {
            {"project_dir", &R::project_dir, Presence::Required, PROJECT_DIR},
            {"burst_time_source", &R::burst_time_source, Presence::Required,
             "The clock bursts are grouped by: the file's time or the camera's.", models::time_source_choices()},
        },
    };
    return request;
}

struct ClockOffsetRequest {
    std::string project_dir;
    std::string make;
    std::string model;
    std::string serial;
    // An empty optional is a real instruction, the removal of the offset, which is why the record
    // requires the field: leaving it out must not pass for a request to remove.
    std::optional<double> seconds;
};

const models::RecordOf<ClockOffsetRequest>& clock_offset_request() {
    using R = ClockOffsetRequest;
    static const models::RecordOf<R> request{
        "ClockOffsetRequest",
        {
            {"project_dir", &R::project_dir, Presence::Required, PROJECT_DIR},
            {"make", &R::make, Presence::Defaulted, "The camera body's make."},
            {"model", &R::model, Presence::Defaulted, "The camera body's model."},
            {"serial", &R::serial, Presence::Defaulted, "The camera body's serial number."},
            {"seconds", &R::seconds, Presence::Required,
             "Seconds added to the body's clock; null takes the body's offset away."},
        },
    };
    return request;
}

// Runs `change` on the folder's project and answers `message` with the edit's tags.
template <class Change>
http::Response changed(const ProjectsModule& module, std::string_view project_dir, const std::string& message,
                       Change&& change) {
    // Declared outside the try because the tags are set from it after the catch blocks.
    DocumentEdit edit;
    try {
        // The project lookup runs inside the callback too, so a document that cannot be read is
        // reported with the same line and prefix as a failure of the change itself.
        edit = answering_document_failures("Error changing the project's albums:", "Failed to change the project: ",
                                           [&] { return change(project_with_document(module.projects, project_dir)); });
    } catch (const UnknownAlbum& failure) {
        throw HttpError(404, failure.what());
    } catch (const RefusedAlbumName& failure) {
        // The status follows the reason for the refusal: with `taken` set the answer is 409, a
        // conflict with the existing albums; any other refused name gives 400.
        throw HttpError(failure.taken ? 409 : 400, failure.what());
    } catch (const RefusedClockOffset& failure) {
        throw HttpError(400, failure.what());
    }
    // Reached only when the change went through, since each handler above throws; an error answer
    // made there never carries revision tags.
    http::Response answer = http::Response::success(message);
    set_edit_tags(answer, edit);
    return answer;
}

// `change` selects twice, first the record that checks the body and then the edit to run, so both
// always agree on which fields were required. For "rename" the body must hold `new_name`, and
// rename_album receives it.
http::Response change_album(const ProjectsModule& module, const http::Request& request, std::string_view change) {
    AlbumRequest body = http::body_record(request, album_request(change));
    // A reference into `body`, which outlives the call to changed() that uses it.
    const std::string& name = body.album_name;
    // The message is built before the edit runs and carries the name that was sent, so renaming A
    // to B answers "Album 'A' changed."
    return changed(module, body.project_dir, "Album '" + name + "' changed.", [&](const ProjectRef& project) {
        if (change == "create") return create_album(project, name, body.color, body.position, body.members);
        if (change == "rename") return rename_album(project, name, body.new_name);
        if (change == "recolor") return recolor_album(project, name, body.color);
        return delete_album(project, name);
    });
}

// The message and the edit use the same checked value, and changed() supplies the lookup, the
// error answers and the revision tags.
http::Response set_burst_time(const ProjectsModule& module, const http::Request& request) {
    BurstTimeRequest body = http::body_record(request, burst_time_request());
    return changed(module, body.project_dir, "Bursts are grouped by the " + body.burst_time_source + " time.",
                   [&](const ProjectRef& project) { return set_burst_time_source(project, body.burst_time_source); });
}

http::Response set_clock_offset(const ProjectsModule& module, const http::Request& request) {
    ClockOffsetRequest body = http::body_record(request, clock_offset_request());
    // The order make, model, serial matters: all three are strings, so a swap would still compile.
    // Parts left out of the body arrive as empty strings, the members' initial value.
    CameraBody camera{body.make, body.model, body.serial};
    return changed(module, body.project_dir, "The camera's clock offset is set.", [&](const ProjectRef& project) {
        return set_clock_offset(project, camera, body.seconds);
    });
}

}  // namespace

void add_album_routes(http::Router& router, std::shared_ptr<ProjectsModule> module) {
    // Each handler captures its own copy of `change`. change_album takes it as a string_view,
    // which stays valid because the copy lives in the handler; capturing the loop variable by
    // reference would leave it dangling once the loop moves on. The text is both the path's end
    // and the selector, so "create" serves /albums/create.
    for (std::string change : {"create", "rename", "recolor", "delete"})
        router.post("/albums/" + change,
                    [module, change](const http::Request& request) { return change_album(*module, request, change); });
    router.post("/burst-time", [module](const http::Request& request) { return set_burst_time(*module, request); });
    router.post("/clock-offset",
                [module](const http::Request& request) { return set_clock_offset(*module, request); });
}

}  // namespace orvane::api
