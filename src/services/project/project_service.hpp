#pragma once
// Project documents: where a folder's document lives, the repairs every load applies,
// creation by folder scan, loading (app-data store, legacy location, picked file) and
// the writer that every project-document change of this service goes through.
#include "config.hpp"
#include "json/json.hpp"
#include "services/photo_formats.hpp"
#include "services/project/document_store.hpp"
#include "services/project/project_ref.hpp"
#include "services/project/project_document.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane {

// A created or loaded document, the revision of the file it was read from or written to,
// and what the load's repair did to its selection.
struct OpenedProject {
    json::Value document;
    std::string revision;
    RepairedSelection repaired = {};
    // Photo files of the folder that a new project does not hold, by format.
    std::vector<LeftOutFormat> left_out = {};
};

// How an export chooses its photos.
struct ExportOptions {
    // An ignored photo that is still in an album is exported into its album folders;
    // false leaves every ignored photo out.
    bool include_ignored = true;
    // Each copy's name starts with its timeline time, "20240501_140322_IMG_0001.JPG" (the
    // camera's clock moved by its body's offset), so copies of several bodies sort in the
    // order they were taken; a photo with no recorded capture time keeps its name.
    bool capture_time_names = false;
};

class ProjectService {
public:
    explicit ProjectService(std::filesystem::path appdata_dir = config::paths().appdata_dir)
        : appdata_dir_(std::move(appdata_dir)) {}

    // <appdata>/projects/project_<md5 of the normalised key>.json; creates the
    // `projects` folder on every call. Raises IoError when it cannot.
    std::filesystem::path _get_project_file(std::string_view source_dir) const;

    // The folder, its key and its project file; creates the `projects` folder like
    // _get_project_file.
    ProjectRef resolve(std::string_view source_dir) const;

    // The two repairs applied to every document read, in this order. They change the
    // document in memory only.
    json::Object& _normalise_albums(json::Object& data) const;
    json::Object& _cleanup_inconsistent_photos(json::Object& data) const;

    // Documents travel as values holding an object, so that reading, changing and writing
    // one never copies it.

    // Scans the folder for the files `formats` takes, writes the new document and answers
    // it. A missing folder (or a file) raises NotFoundError.
    OpenedProject create_project(std::string_view name, std::string_view source_directory,
                                 CameraFormats formats = CameraFormats::Standard) const;

    // A folder's document (with legacy migration), or a picked .json file imported into
    // the store; repaired either way. Every documented failure is a NotFoundError.
    OpenedProject load_project(std::string_view source_directory) const;

    // A whole-project save: the body's document in the saved form (see saved_document),
    // written through the document store. With a condition the file's current revision
    // does not meet, raises RevisionConflict and writes nothing.
    static OpenedProject save_project(const ProjectRef& project, models::ProjectSaveRequest save,
                                      const std::optional<RevisionCondition>& condition);

    // True when the folder has a document in the store or one left by an older version,
    // readable or not.
    bool has_project(std::string_view source_directory) const;

    // Reads a document file whole and parses it: no trimming, an empty file is a syntax
    // failure. A top-level value that is not an object raises TypeFailure.
    static json::Value read_document(const std::filesystem::path& file);

    // Writes a new project's file atomically through the document store; answers the new revision.
    static std::string write_document(const std::filesystem::path& file, const json::Value& document);

    // Export (project_export.cpp): copies the exportable photos (selected, or in an album)
    // into <export_dir>/<project name>/<album name or Selected>/, reporting through the
    // progress registry under the folder's normalised key. start_export stores the
    // initial record with the number of exportable photos and starts the export as a
    // background job; it raises IoError when the project file cannot be located.
    // A failed export logs one line and ends with the state "error". Cancelling marks the
    // record (when there is one); the export stops before its next photo, as it does when
    // the program stops.
    // start_export refuses (InvalidValueError) an export that would land in the shoot
    // folder itself or inside it, where the copies would be scanned as new photos.
    void start_export(std::string_view project_dir, std::string_view export_dir, ExportOptions options = {}) const;
    static void cancel_export(std::string_view project_dir);
    // {"copied", "current", "total", "status", "percentage"}
    static json::Object get_export_status(std::string_view project_dir);

private:
    OpenedProject import_custom_file(const std::filesystem::path& picked) const;
    OpenedProject load_from_store(std::string_view source_directory) const;
    RepairedSelection repair(json::Object& data) const;
    OpenedProject store_repair(const std::filesystem::path& file, json::Value read, std::string revision,
                               RepairedSelection repaired) const;

    std::filesystem::path appdata_dir_;
};

}  // namespace orvane
