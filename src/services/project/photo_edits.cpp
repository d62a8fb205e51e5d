#include "services/photo_formats.hpp"
#include "services/project/document_events.hpp"
#include "services/project/document_store.hpp"
#include "services/project/photo_folders.hpp"
#include "services/project/project_document.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

json::Object& as_photo_record(json::Value& photo) {
    if (!photo.is_object()) throw TypeFailure("A photo record is not a JSON object.");
    return photo.get_object();
}

json::Object& registered_photo(json::Object& document, std::string_view photo_path) {
    json::Value* photos = document.if_contains("photos");
    json::Value* photo = photos && photos->is_object() ? photos->get_object().if_contains(photo_path) : nullptr;
    if (!photo) throw UnregisteredPhoto("Photo not registered in project database.");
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

// Adding to an album selects the photo.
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

std::vector<std::string> with_partner(std::string_view photo_path, std::optional<std::string> partner) {
    std::vector<std::string> paths{std::string(photo_path)};
    if (partner) paths.push_back(std::move(*partner));
    return paths;
}

// The photo and, with `pairs` on, the other file of its pair.
std::vector<std::string> photo_and_partner(const json::Object& document, std::string_view photo_path, bool pairs) {
    const json::Value* photos = document.if_contains("photos");
    if (!pairs || !photos || !photos->is_object()) return with_partner(photo_path, std::nullopt);
    return with_partner(photo_path, pair_partner(photos->get_object(), photo_path));
}

// The album change of one registered photo's files (the photo and its pair's other file).
void file_photo(json::Object& document, const std::vector<std::string>& paths, std::string_view album_name,
                std::string_view action) {
    for (const std::string& path : paths) {
        if (action == "add") {
            add_to_album(document, path, album_name);
        } else if (action == "remove") {
            remove_from_album(registered_photo(document, path), album_name);
        } else {
            album_list_of(registered_photo(document, path));
        }
    }
}

// What one change does beside the document: it checks that its photos' folders are there,
// and tells the pages that watch the project which records it changed.
class PhotoChange {
public:
    explicit PhotoChange(const ProjectRef& project)
        : folders_(project), file_(project.file), watched_(document_watched(project.file)) {}

    // The photos one item of the change reaches (a photo and its pair's other file), each in
    // a folder that is there.
    std::vector<std::string> targets(std::vector<std::string> paths) {
        for (const std::string& path : paths) folders_.require(path);
        if (watched_) touched_.insert(touched_.end(), paths.begin(), paths.end());
        return paths;
    }

    // Takes the changed records as the change left them; `albums` when the album map may
    // have changed too. Called at the end of the change, under the document lock.
    void keep(const json::Object& document, bool albums = false) {
        if (!watched_) return;
        const json::Value* photos = document.if_contains("photos");
        json::Object records;
        for (const std::string& path : touched_)
            if (const json::Value* record = photos ? photos->get_object().if_contains(path) : nullptr)
                records[path] = *record;
        told_.photos = std::move(records);
        const json::Value* map = document.if_contains("albums");
        if (albums && map && map->is_object()) told_.albums = map->get_object();
    }

    DocumentEdit announce(DocumentEdit edit) {
        if (!watched_) return edit;
        told_.revision = edit.current;
        told_.previous = edit.previous;
        publish_document_change(file_, told_);
        return edit;
    }

private:
    PhotoFolders folders_;
    std::filesystem::path file_;
    bool watched_;
    std::vector<std::string> touched_;
    DocumentChange told_;
};

// Applies `change` to the record of each listed item's photo (and, with `pairs` on, its
// pair's other file); items naming a photo the document does not hold are skipped.
template <class Item, class Change>
BatchOutcome change_listed_photos(const ProjectRef& project, const std::vector<Item>& items, bool pairs,
                                  Change&& change) {
    BatchOutcome outcome;
    PhotoChange told(project);
    outcome.edit = told.announce(edit_document(project.file, [&](json::Object& document) {
        json::Value* photos = document.if_contains("photos");
        if (!photos) photos = &(document["photos"] = json::Object());
        if (!photos->is_object()) throw TypeFailure("The project's 'photos' is not a JSON object.");
        // Changing records leaves the keys as they are, so one index serves the whole batch.
        std::optional<PartnerIndex> partners;
        if (pairs) partners.emplace(photos->get_object());
        for (const Item& item : items) {
            json::Value* photo = photos->get_object().if_contains(item.path);
            if (!photo) {
                ++outcome.skipped;
                continue;
            }
            as_photo_record(*photo);
            for (const std::string& path :
                 told.targets(with_partner(item.path, partners ? partners->partner_of(item.path) : std::nullopt)))
                change(as_photo_record(photos->get_object().at(path)), item);
            ++outcome.updated;
        }
        told.keep(document);
    }));
    return outcome;
}

}  // namespace

DocumentEdit set_photo_status(const ProjectRef& project, std::string_view photo_path, std::string_view status,
                              bool pairs) {
    PhotoChange told(project);
    return told.announce(edit_document(project.file, [&](json::Object& document) {
        registered_photo(document, photo_path);
        for (const std::string& path : told.targets(photo_and_partner(document, photo_path, pairs)))
            registered_photo(document, path)["status"] = status;
        told.keep(document);
    }));
}

BatchOutcome set_photo_statuses(const ProjectRef& project, const std::vector<StatusChange>& changes, bool pairs) {
    return change_listed_photos(project, changes, pairs,
                                [](json::Object& photo, const StatusChange& change) { photo["status"] = change.status; });
}

DocumentEdit rate_photo(const ProjectRef& project, std::string_view photo_path, std::int64_t stars, bool pairs) {
    PhotoChange told(project);
    return told.announce(edit_document(project.file, [&](json::Object& document) {
        registered_photo(document, photo_path);
        for (const std::string& path : told.targets(photo_and_partner(document, photo_path, pairs)))
            set_photo_rating(registered_photo(document, path), stars);
        told.keep(document);
    }));
}

BatchOutcome rate_photos(const ProjectRef& project, const std::vector<RatingChange>& changes, bool pairs) {
    return change_listed_photos(project, changes, pairs, [](json::Object& photo, const RatingChange& change) {
        set_photo_rating(photo, change.rating);
    });
}

DocumentEdit change_photo_album(const ProjectRef& project, std::string_view photo_path, std::string_view album_name,
                                std::string_view action, bool pairs) {
    PhotoChange told(project);
    return told.announce(edit_document(project.file, [&](json::Object& document) {
        registered_photo(document, photo_path);
        file_photo(document, told.targets(photo_and_partner(document, photo_path, pairs)), album_name, action);
        told.keep(document, true);
    }));
}

BatchOutcome change_photo_albums(const ProjectRef& project, const std::vector<AlbumChange>& changes,
                                 std::string_view album_name, std::string_view action, bool pairs) {
    BatchOutcome outcome;
    PhotoChange told(project);
    outcome.edit = told.announce(edit_document(project.file, [&](json::Object& document) {
        for (const AlbumChange& change : changes) {
            const json::Value* photos = document.if_contains("photos");
            if (!photos || !photos->is_object() || !photos->get_object().contains(change.path)) {
                ++outcome.skipped;
                continue;
            }
            registered_photo(document, change.path);
            file_photo(document, told.targets(photo_and_partner(document, change.path, pairs)), album_name, action);
            ++outcome.updated;
        }
        told.keep(document, true);
    }));
    return outcome;
}

}  // namespace orvane
