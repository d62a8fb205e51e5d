// The export: the chosen photos of a project are copied into one folder per album under
// <export_dir>/<project name>/, as a background job, reporting through the progress
// registry. Photos are only read; the project document is not changed. A photo whose file
// cannot be read is named with its reason and the export goes on ("incomplete" at the
// end); a failure of the export folder itself ends the export ("error").
#include "services/project/project_service.hpp"
#include "platform/files.hpp"

#include "services/background_job.hpp"
#include "services/file_copy.hpp"
#include "services/path_exists.hpp"
#include "services/job_progress.hpp"
#include "services/metadata/timeline_time.hpp"
#include "services/progress_registry.hpp"
#include "services/project/project_document.hpp"
#include "services/project/project_key.hpp"
#include "services/project/settings_service.hpp"
#include "services/sidecars/sidecar_files.hpp"
#include "services/sidecars/sidecar_units.hpp"
#include "services/text_case.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvane {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view DEFAULT_EXPORT_NAME = "Exported_Project";
constexpr std::string_view NO_ALBUM_FOLDER = "Selected";

struct ExportablePhoto {
    std::string relative_path;
    std::vector<std::string> albums;  // none: the photo goes to the Selected folder
    SidecarMarks marks;
    std::string stamp;  // with capture-time names: the timeline time the copies' names start with
};

// The photo's album names; anything but an array counts as no album, and only the texts
// of the array are names.
std::vector<std::string> album_names(const json::Object& photo) {
    std::vector<std::string> names;
    const json::Value* albums = photo.if_contains("albums");
    if (!albums || !albums->is_array()) return names;
    for (const json::Value& name : albums->get_array())
        if (name.is_string()) names.emplace_back(name.get_string());
    return names;
}

bool has_status(const json::Object& photo, std::string_view wanted) {
    const json::Value* status = photo.if_contains("status");
    return status && status->is_string() && status->get_string() == wanted;
}

// Photos marked "selected" and photos in an album, whatever their status (unless ignored
// photos are left out), in document order.
std::vector<ExportablePhoto> exportable_photos(const json::Object& document, ExportOptions options) {
    std::vector<ExportablePhoto> exportable;
    const json::Value* photos = document.if_contains("photos");
    if (!photos || !photos->is_object()) return exportable;
    for (const auto& entry : photos->get_object()) {
        if (!entry.value().is_object()) continue;
        const json::Object& photo = entry.value().get_object();
        if (!options.include_ignored && has_status(photo, "ignored")) continue;
        if (photo.contains("moved_away")) continue;  // its files left the shoot (services/rejects)
        std::vector<std::string> albums = album_names(photo);
        if (has_status(photo, "selected") || !albums.empty())
            exportable.push_back({std::string(entry.key()), std::move(albums), marks_of_photo(photo)});
    }
    return exportable;
}

// Gives each photo the timeline stamp of its capture time, read from the metadata cache.
void stamp_capture_times(std::vector<ExportablePhoto>& photos, const json::Object& document,
                         const fs::path& project) {
    std::vector<std::string> keys;
    for (const ExportablePhoto& photo : photos) keys.push_back(photo.relative_path);
    auto facts = MetadataCache(config::paths().default_cache_dir).facts(project, keys);
    ClockOffsets offsets = clock_offsets_of(document);
    for (ExportablePhoto& photo : photos) {
        auto found = facts.find(photo.relative_path);
        if (found == facts.end()) continue;  // its file is gone: named as a failure when it is copied
        photo.stamp = timeline_stamp(found->second.metadata, offsets).value_or("");
    }
}

// The document, read whole and trimmed. A missing or empty file is not found, text that
// is not JSON an invalid value, and JSON that is not an object a type failure.
json::Value read_export_document(const fs::path& file) {
    if (!path_exists(file)) throw NotFoundError("Project file not found.");
    std::string text = json::read_file(file);
    std::string_view content = json::trim(text);
    if (content.empty()) throw NotFoundError("Project config database file is empty.");
    json::Value parsed = json::parse(content);
    document_object(parsed);
    return parsed;
}

// The document as the start of an export sees it; one that cannot be read counts as none.
std::optional<json::Value> readable_export_document(const fs::path& file) {
    try {
        return read_export_document(file);
    } catch (const IoError&) {
    } catch (const InvalidValueError&) {
    } catch (const TypeFailure&) {
    }
    return std::nullopt;
}

// A project or album name becomes a folder inside the export folder; a name that would
// lead out of it (an absolute path or a ".." part) is refused rather than followed.
void check_folder_name(std::string_view kind, std::string_view name) {
    if (leads_outside(fs::path(std::string(name))))
        throw InvalidValueError(std::string(kind) + " name '" + std::string(name) +
                                "' cannot be used as a folder inside the export folder.");
}

fs::path export_root(const json::Object& document, std::string_view export_dir) {
    const json::Value* name = document.if_contains("project_name");
    if (!name) return fs::path(std::string(export_dir)) / DEFAULT_EXPORT_NAME;
    if (!name->is_string()) throw TypeFailure("The project's project_name is not a text.");
    check_folder_name("Project", name->get_string());
    return fs::path(std::string(export_dir)) / std::string(name->get_string());
}

// Copies written into the shoot folder would be taken for new photos of the shoot the next
// time its folder is scanned, so the export's folder and its root must both lie outside it.
void check_outside_shoot(std::string_view project_dir, const fs::path& target) {
    std::string shoot = normalised_project_key(project_dir);
    std::string inside = shoot.ends_with('/') ? shoot : shoot + '/';
    std::string key = normalised_project_key(target.string());
    if (key != shoot && !key.starts_with(inside)) return;
    throw InvalidValueError("The export folder '" + target.string() + "' is the shoot folder '" +
                            std::string(project_dir) +
                            "' or lies inside it, where the copies would be taken for new photos of the "
                            "shoot. Choose a folder outside the shoot folder.");
}

// The root named by the project's name; a name that cannot be a folder is left for the
// export thread to report, as it always has been.
void check_root_outside_shoot(std::string_view project_dir, const json::Object& document,
                              std::string_view export_dir) {
    fs::path root;
    try {
        root = export_root(document, export_dir);
    } catch (const InvalidValueError&) {
        return;
    } catch (const TypeFailure&) {
        return;
    }
    check_outside_shoot(project_dir, root);
}

void create_folders(const fs::path& folder) {
    std::error_code failure;
    fs::create_directories(folder, failure);
    if (failure) IoError::raise(failure, folder);
}

// File names of one export. Two photos with the same file name in one folder (day1/IMG.JPG
// and day2/IMG.JPG in one album) must not overwrite each other: the first keeps its name,
// later ones get " (2)", " (3)", ... before the extension. Names compare without letter
// case, as they do on Windows. A photo that comes to a folder it is already in (an album
// named twice, or two album names that differ only in letter case, one folder where names
// ignore case) keeps the name it has there, so it is one file, never a clash with itself.
// The result depends only on the export's order, so a repeated export replaces the same files.
class ExportNames {
public:
    std::string claim(std::string_view folder, const std::string& file_name, const std::string& photo) {
        auto [claimed, first] = claimed_.try_emplace(key(folder, file_name) + '\n' + photo);
        if (first) claimed->second = free_name(folder, file_name);
        return claimed->second;
    }

private:
    std::string free_name(std::string_view folder, const std::string& file_name) {
        std::string base = key(folder, file_name);
        if (taken_.insert(base).second) return file_name;
        fs::path name(file_name);
        std::string stem = name.stem().string();
        std::string extension = name.extension().string();
        for (int& next = next_suffix_.try_emplace(base, 2).first->second;; ++next) {
            std::string candidate = stem + " (" + std::to_string(next) + ")" + extension;
            if (taken_.insert(key(folder, candidate)).second) return candidate;
        }
    }

    static std::string key(std::string_view folder, std::string_view file_name) {
        return lower_case(std::string(folder) + '/' + std::string(file_name));
    }

    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, int> next_suffix_;
    std::unordered_map<std::string, std::string> claimed_;  // folder, file name and photo -> name
};

// Why a photo's file cannot be read, or nothing when it can. A photo that cannot be read is
// the photo's failure, never the export folder's: the export goes on with the next photo.
std::optional<std::string> unreadable_reason(const fs::path& source) {
    int descriptor = platform::open_file(source, O_RDONLY);
    if (descriptor >= 0) {
        ::close(descriptor);
        return std::nullopt;
    }
    int error = errno;
    if (error == ENOENT && !path_exists(source.parent_path()))
        return "Its folder " + source.parent_path().string() +
               " is gone (deleted, renamed, or on a card or drive that is not connected).";
    if (error == ENOENT) return std::string("The file is gone from its folder.");
    return "The file cannot be read: " + std::error_code(error, std::generic_category()).message() + ".";
}

// How the export finds and names the copies' sidecars.
struct ExportSidecars {
    SidecarUnits units;  // a RAW+JPEG pair has one sidecar for both files
    SidecarCarrying carrying;
};

// Copies one photo into its album folders (or Selected), each copy with the photo's
// sidecar (its pair's, for a file of a pair). The photo's file is checked first, so that
// a failure after it is the export folder's (no room, not writable), which ends the export.
std::optional<std::string> export_photo(const ExportablePhoto& photo, const fs::path& project, const fs::path& root,
                                        ExportNames& names, const ExportSidecars& sidecars) {
    fs::path source = project / photo.relative_path;
    SidecarUnit unit = sidecars.units.unit_of(project, photo.relative_path);
    if (std::optional<std::string> reason = unreadable_reason(source)) return reason;
    std::string file_name = source.filename().string();
    if (!photo.stamp.empty()) file_name = photo.stamp + "_" + file_name;
    auto copy_into = [&](std::string_view folder) {
        fs::path target = root / folder;
        create_folders(target);
        fs::path copy = target / names.claim(folder, file_name, photo.relative_path);
        copy_preserving_metadata(source, copy);
        carry_sidecar(unit, copy, photo.marks, sidecars.carrying);
    };
    if (photo.albums.empty()) copy_into(NO_ALBUM_FOLDER);
    for (const std::string& album : photo.albums) copy_into(album);
    return std::nullopt;
}

// Counts a photo that could not be copied and names it with its reason.
void record_failure(const std::string& key, const std::string& photo, const std::string& reason) {
    change_progress(key, [&](json::Object& record) {
        json::Value& failures = record["failures"];
        if (!failures.is_array()) failures.emplace_array();
        failures.get_array().emplace_back(json::Object{{"path", photo}, {"reason", reason}});
        record["failed"] = static_cast<std::int64_t>(failures.get_array().size());
    });
}

void run_export(const BackgroundJob& job, const fs::path& file, std::string_view project_dir,
                std::string_view export_dir, ExportOptions options) {
    const std::string& key = job.key();
    json::Value parsed = read_export_document(file);
    const json::Object& document = parsed.get_object();
    std::vector<ExportablePhoto> photos = exportable_photos(document, options);
    for (const ExportablePhoto& photo : photos)
        for (const std::string& album : photo.albums) check_folder_name("Album", album);
    fs::path root = photos.empty() ? fs::path() : export_root(document, export_dir);

    // Replacing the record once more drops a cancellation that came before this point.
    job.start(export_start_record(photos.size()));
    if (!photos.empty()) {
        create_folders(root);
        fs::path project{std::string(project_dir)};
        if (options.capture_time_names) stamp_capture_times(photos, document, project);
        ExportNames names;
        models::ProjectSettingsModel settings = SettingsService(config::paths().settings_file).get_settings();
        ExportSidecars sidecars{SidecarUnits(photos_of(parsed), settings.pair_raw_jpeg),
                                {settings.write_sidecars, sidecar_naming(settings.sidecar_naming)}};
        std::int64_t copied = 0;
        std::int64_t failed = 0;
        for (const ExportablePhoto& photo : photos) {
            if (job.cancel_requested()) return;  // the frame ends it "cancelled"
            if (std::optional<std::string> reason = export_photo(photo, project, root, names, sidecars)) {
                ++failed;
                record_failure(key, photo.relative_path, *reason);
            } else {
                job.progress(json::Object{{"copied", ++copied}});
            }
        }
        if (failed > 0) return job.progress(json::Object{{"export", "incomplete"}});
    }
    job.progress(json::Object{{"export", "done"}});  // even when a cancel came after the last photo
}

std::int64_t whole_number(const json::Object& record, std::string_view field) {
    const json::Value* value = record.if_contains(field);
    return value && value->is_number() ? value->to_number<std::int64_t>() : 0;
}

json::Array failures_of(const json::Object& record) {
    const json::Value* failures = record.if_contains("failures");
    return failures && failures->is_array() ? failures->get_array() : json::Array{};
}

}  // namespace

void ProjectService::start_export(std::string_view project_dir, std::string_view export_dir,
                                  ExportOptions options) const {
    fs::path file = _get_project_file(project_dir);
    std::optional<json::Value> document = readable_export_document(file);
    check_outside_shoot(project_dir, fs::path(std::string(export_dir)));
    std::size_t total = 0;
    if (document) {
        const json::Object& read = document->get_object();
        total = exportable_photos(read, options).size();
        if (total > 0) check_root_outside_shoot(project_dir, read, export_dir);
    }
    BackgroundJob job(normalised_project_key(project_dir), "export");
    job.start(export_start_record(total));
    // A failure ends the export; the files copied so far stay.
    run_in_background(job, AtStop::Cancel, "Export of '" + std::string(project_dir) + "' failed: ",
                      [file, project = std::string(project_dir), target = std::string(export_dir),
                       options](const BackgroundJob& running) { run_export(running, file, project, target, options); });
}

void ProjectService::cancel_export(std::string_view project_dir) {
    change_progress(normalised_project_key(project_dir), [](json::Object& record) {
        if (record.empty()) return;  // no record: nothing to cancel, and nothing is stored
        record["cancel_requested"] = true;
        record["export"] = "cancelling";
    });
}

json::Object ProjectService::get_export_status(std::string_view project_dir) {
    json::Object record = copy_progress(normalised_project_key(project_dir)).value_or(json::Object{});
    std::int64_t copied = whole_number(record, "copied");
    std::int64_t failed = whole_number(record, "failed");
    std::int64_t total = whole_number(record, "total");
    const json::Value* state = record.if_contains("export");
    std::string_view status = state && state->is_string() ? std::string_view(state->get_string()) : "idle";
    // How far the export has come: photos copied and photos that failed, rounded to the
    // nearest whole number, halves to the even one (the default rounding mode): 1 of 8 is
    // 12, 5 of 8 is 62.
    double finished = static_cast<double>(copied + failed);
    double share = total > 0 ? finished / static_cast<double>(total) * 100.0 : 0.0;
    auto percentage = static_cast<std::int64_t>(std::nearbyint(share));
    return json::Object{
        {"copied", copied},
        {"current", copied},
        {"total", total},
        {"status", status},
        {"percentage", percentage},
        {"failed", failed},
        {"failures", failures_of(record)},
    };
}

}  // namespace orvane
