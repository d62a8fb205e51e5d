#pragma once
// The user's interface preferences and the active project, kept in one file that is
// read afresh at every call.
#include "models/project_models.hpp"
#include "services/project/revision_condition.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Serialises every write of the settings file, across all SettingsService instances, and
// is held over the read, change and write of the active project, so that a settings save
// made meanwhile is not undone, and over a conditional save's check and write.
extern std::mutex settings_write_lock;

// The record's revision: the MD5 of its compact JSON text, so equal records have equal
// revisions whoever wrote them and whenever.
std::string settings_revision(const models::ProjectSettingsModel& settings);

class SettingsService {
public:
    explicit SettingsService(std::filesystem::path settings_file) : settings_file_(std::move(settings_file)) {}

    // The stored settings, or the defaults for a missing, empty, unreadable or damaged
    // file; a damaged one (unparsable, not UTF-8, or a value that is not an object) is
    // set aside first ("<name>.damaged-<time>") and a leading byte-order mark is read
    // past. A value that does not fit its field takes the field's default (the file is
    // set aside and rewritten so).
    models::ProjectSettingsModel get_settings() const;

    // Records the active project; a failed write is logged, not raised.
    void set_active_project_path(const std::optional<std::string>& path) const;

    // Replaces the whole file; every failure raises. With a condition that the revision of
    // the stored record (as get_settings reads it) does not meet, raises RevisionConflict
    // and writes nothing; the check and the write are one step under the settings lock.
    void save_settings(const models::ProjectSettingsModel& settings,
                       const std::optional<RevisionCondition>& condition = std::nullopt) const;

private:
    // Called with the settings lock held.
    models::ProjectSettingsModel read_settings() const;
    models::ProjectSettingsModel repaired(json::Object stored, const std::vector<std::string>& unfit) const;

    std::filesystem::path settings_file_;
};

}  // namespace orvane
