#pragma once
// The settings record (the global settings file and every project's `settings`) and the
// request record of project creation.
#include "models/record_of.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::models {

struct ProjectSettingsModel {
    std::string language = "en";
    std::string theme = "system";
    bool auto_advance = true;
    double blur_threshold = 15.0;
    std::optional<std::string> active_project_path;
    std::optional<std::string> last_viewed_photo;
    std::optional<std::string> export_directory;
    std::optional<std::string> last_saved_at;
    bool has_seen_tour = false;
    bool auto_sync = true;
    std::int64_t thumbnail_cache_max_mb = 1000;  // the thumbnail cache is kept within this size
    // How the audit looks for faces: "standard" or "thorough" (small and distant faces too).
    std::string face_search = "thorough";
    // What the digit keys do: "albums" (1-9 file into albums) or "ratings" (0-5 set the
    // stars, Alt+1-9 the albums).
    std::string keyboard_scheme = "albums";
    // Whether marks are written into XMP sidecars beside the photos, and how a sidecar is
    // named: "base" (IMG_0001.xmp) or "full" (IMG_0001.CR2.xmp).
    bool write_sidecars = false;
    std::string sidecar_naming = "base";
    // Which files a new project takes: "standard" or "every" (see photo_formats.hpp).
    std::string camera_formats = "every";
    // A RAW file and the JPEG the camera wrote beside it are one photo to the person.
    bool pair_raw_jpeg = true;
    // The clock the burst grouping reads, a project's own choice: "camera" (the time the
    // camera recorded, the file's time for a photo without one) or "file". The camera's
    // clock is the default: a card copied without its times gives every file the moment
    // of the copy, which would join scenes hours apart into one burst.
    std::string burst_time_source = "camera";

    static const RecordOf<ProjectSettingsModel>& record();
    // Builds the record from outside data: extra members dropped, absent fields
    // defaulted; a value that does not fit raises ValidationFailure naming the field,
    // a value that is not an object raises TypeFailure.
    static ProjectSettingsModel from_json(const json::Value& value, Source source = Source::Body);
    // All fields in their order, null for unset optional ones.
    json::Object to_json() const { return record().write(*this); }
};

// The face-search choices, the settings' and the audit request's.
const std::vector<std::string>& face_search_choices();
// The burst grouping's clocks, the settings' and the grouping requests'.
const std::vector<std::string>& time_source_choices();

// Body of project creation.
struct ProjectCreateRequest {
    std::string project_name;
    std::string source_directory;

    static const RecordOf<ProjectCreateRequest>& record();
};

// Body of a whole-project save: the whole document the web UI holds, plus `is_manual`.
struct ProjectSaveRequest {
    std::string source_directory;
    std::string project_name;
    std::optional<std::string> created_at;
    json::Object settings;
    ObjectMap albums;
    json::Object photos;
    json::Value clock_offsets;  // null: none; else the array services/metadata/timeline_time.hpp reads
    std::optional<bool> is_manual = false;  // null is the same as false

    static const RecordOf<ProjectSaveRequest>& record();
};

}  // namespace orvane::models
