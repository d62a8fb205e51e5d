// Status, star and album changes. Each request is one read, change and write of the project
// document under the project document lock, which serialises every photo change of every
// project, so two changes made at the same moment are both kept.
#include "api/failure_log.hpp"
#include "api/project/photo_requests.hpp"
#include "api/project/photos_module.hpp"
#include "api/record_checks.hpp"
#include "http/validation.hpp"
#include "services/project/document_store.hpp"
#include "services/path_exists.hpp"
#include "services/project/project_document.hpp"
#include "services/sidecars/sidecar_writer.hpp"

#include <algorithm>

namespace orvane::api {
namespace fs = std::filesystem;

namespace {

struct FailureReport {
    std::string_view line;
    std::string_view prefix;
};

// Makes the change, then hands the changed photos to the sidecar writer, which writes
// their sidecars after the answer.
template <class Change>
void change_document(const ProjectService& projects, std::string_view project_dir, const FailureReport& report,
                     const std::vector<std::string>& photos, Change&& change) {
    try {
        fs::path file = projects._get_project_file(project_dir);
        if (!path_exists(file)) throw HttpError(404, "Project configuration file not found.");
        edit_document(file, change);
        SidecarWriter::shared().photos_changed(file, photos);
    } catch (const IoError& failure) {
        raise_server_failure(report.line, report.prefix, failure);
    } catch (const json::SyntaxError& failure) {
        raise_server_failure(report.line, report.prefix, failure);
    }
}

json::Object& as_photo_record(json::Value& photo) {
    if (!photo.is_object()) throw TypeFailure("A photo record is not a JSON object.");
    return photo.get_object();
}

json::Object& registered_photo(json::Object& document, std::string_view photo_path) {
    json::Value* photos = document.if_contains("photos");
    json::Value* photo = photos && photos->is_object() ? photos->get_object().if_contains(photo_path) : nullptr;
    if (!photo) throw HttpError(404, "Photo not registered in project database.");
    return as_photo_record(*photo);
}

// The album map, made an object first when it is missing or of another kind.
json::Object& album_map_for_adding(json::Object& document) {
    json::Value* albums = document.if_contains("albums");
    if (!albums) return document["albums"].emplace_object();
    if (!albums->is_object()) albums->emplace_object();
    return albums->get_object();
}

// The photo's album list, created empty (as its last entry) when it has none.
json::Value& album_list_of(json::Object& photo) {
    if (json::Value* albums = photo.if_contains("albums")) return *albums;
    json::Value& created = photo["albums"];
    created.emplace_array();
    return created;
}

json::Array& as_album_array(json::Value& albums) {
    if (!albums.is_array()) throw TypeFailure("A photo's 'albums' entry is not a list.");
    return albums.get_array();
}

void add_to_album(json::Object& document, std::string_view photo_path, std::string_view album_name) {
    json::Object& albums = album_map_for_adding(document);
    if (!albums.contains(album_name)) albums[album_name] = json::Object{{"color", album_color(albums.size())}};
    // Looked up again: adding to the document's top level may have moved its entries.
    json::Object& photo = registered_photo(document, photo_path);
    json::Array& list = as_album_array(album_list_of(photo));
    if (std::find(list.begin(), list.end(), json::Value(album_name)) == list.end()) list.emplace_back(album_name);
    photo["status"] = "selected";
}

void remove_from_album(json::Object& photo, std::string_view album_name) {
    json::Array& list = as_album_array(album_list_of(photo));
    auto found = std::find(list.begin(), list.end(), json::Value(album_name));
    if (found != list.end()) list.erase(found);
}

http::Response set_photo_status(const PhotosModule& module, const http::Request& request) {
    json::Object body = http::body_record(request, photo_action_request());
    const json::String& status = body.at("status").as_string();
    change_document(module.projects, body.at("project_dir").as_string(),
                    {"Error updating photo action:", "Failed to update photo state on disk: "},
                    {std::string(body.at("photo_path").as_string())}, [&](json::Object& document) {
                        registered_photo(document, body.at("photo_path").as_string())["status"] = status;
                    });
    return http::Response::success("Photo status updated to '" + std::string(status) + "'.");
}

// The document's photo map, made an object first when it is missing.
json::Object& photo_map(json::Object& document) {
    json::Value* photos = document.if_contains("photos");
    if (!photos) photos = &(document["photos"] = json::Object());
    if (!photos->is_object()) throw TypeFailure("The project's 'photos' is not a JSON object.");
    return photos->get_object();
}

std::vector<std::string> listed_paths(const json::Array& items) {
    std::vector<std::string> paths;
    for (const json::Value& item : items) paths.emplace_back(item.at("path").as_string());
    return paths;
}

struct BatchCount {
    std::size_t updated = 0;
    std::size_t skipped = 0;
};

// Applies `change` to the record of each listed item's photo; items naming a photo the
// project does not hold are skipped.
template <class Change>
void change_listed_photos(json::Object& document, const json::Array& items, BatchCount& count, Change&& change) {
    json::Object& photos = photo_map(document);
    for (const json::Value& entry : items) {
        const json::Object& item = entry.get_object();
        json::Value* photo = photos.if_contains(item.at("path").as_string());
        if (!photo) {
            ++count.skipped;
            continue;
        }
        change(as_photo_record(*photo), item);
        ++count.updated;
    }
}

http::Response batch_answer(const BatchCount& count) {
    return http::Response::success("Batch update complete: " + std::to_string(count.updated) + " updated, " +
                                   std::to_string(count.skipped) + " skipped.");
}

http::Response set_batch_status(const PhotosModule& module, const http::Request& request) {
    const models::Record& record = batch_photo_action_request();
    json::Object body = http::body_record(request, record);
    json::Array actions = validated_list(body, "actions", batch_photo_action(), record.name);
    BatchCount count;
    change_document(module.projects, body.at("project_dir").as_string(),
                    {"Error in batch photo action:", "Failed to batch update photo states: "}, listed_paths(actions),
                    [&](json::Object& document) {
                        change_listed_photos(document, actions, count, [](json::Object& photo, const json::Object& item) {
                            photo["status"] = item.at("status");
                        });
                    });
    return batch_answer(count);
}

http::Response rate_photo(const PhotosModule& module, const http::Request& request) {
    const models::Record& record = photo_rating_request();
    json::Object body = http::body_record(request, record);
    require_between(body, "rating", 0, MAX_RATING, {"body"}, record.name);
    change_document(module.projects, body.at("project_dir").as_string(),
                    {"Error updating photo rating:", "Failed to update photo rating on disk: "},
                    {std::string(body.at("photo_path").as_string())}, [&](json::Object& document) {
                        set_photo_rating(registered_photo(document, body.at("photo_path").as_string()),
                                         body.at("rating").to_number<std::int64_t>());
                    });
    return http::Response::success("Photo rating set to " + json::to_compact_text(body.at("rating")) + ".");
}

http::Response rate_batch(const PhotosModule& module, const http::Request& request) {
    const models::Record& record = batch_photo_rating_request();
    json::Object body = http::body_record(request, record);
    json::Array ratings = validated_list(body, "ratings", batch_photo_rating(), record.name);
    for (std::size_t index = 0; index < ratings.size(); ++index)
        require_between(ratings[index].get_object(), "rating", 0, MAX_RATING, {"body", "ratings", index}, record.name);
    BatchCount count;
    change_document(module.projects, body.at("project_dir").as_string(),
                    {"Error in batch photo rating:", "Failed to batch update photo ratings: "}, listed_paths(ratings),
                    [&](json::Object& document) {
                        change_listed_photos(document, ratings, count, [](json::Object& photo, const json::Object& item) {
                            set_photo_rating(photo, item.at("rating").to_number<std::int64_t>());
                        });
                    });
    return batch_answer(count);
}

http::Response change_album(const PhotosModule& module, const http::Request& request) {
    json::Object body = http::body_record(request, photo_album_request());
    std::string_view photo_path = body.at("photo_path").as_string();
    std::string_view album_name = body.at("album_name").as_string();
    std::string_view action = body.at("action").as_string();
    change_document(module.projects, body.at("project_dir").as_string(),
                    {"Error updating photo album:", "Failed to update album assignment on disk: "},
                    {std::string(photo_path)}, [&](json::Object& document) {
                        json::Object& photo = registered_photo(document, photo_path);
                        if (action == "add") {
                            add_to_album(document, photo_path, album_name);
                        } else if (action == "remove") {
                            remove_from_album(photo, album_name);
                        } else {
                            album_list_of(photo);
                        }
                    });
    return http::Response::success("Photo updated under album '" + std::string(album_name) + "'.");
}

}  // namespace

void add_curation_routes(http::Router& router, std::shared_ptr<PhotosModule> module) {
    router.post("/action", [module](const http::Request& request) { return set_photo_status(*module, request); });
    router.post("/batch-action",
                [module](const http::Request& request) { return set_batch_status(*module, request); });
    router.post("/album", [module](const http::Request& request) { return change_album(*module, request); });
    router.post("/rating", [module](const http::Request& request) { return rate_photo(*module, request); });
    router.post("/batch-rating",
                [module](const http::Request& request) { return rate_batch(*module, request); });
}

}  // namespace orvane::api
