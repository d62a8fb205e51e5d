#include "services/project/recent_service.hpp"

#include "console.hpp"
#include "json/safe_write.hpp"
#include "services/project/damaged_file.hpp"
#include "services/path_exists.hpp"
#include "services/text_case.hpp"

namespace orvane {

std::mutex recent_write_lock;

namespace {

bool is_entry(const json::Value& element) {
    const json::Object* entry = element.if_object();
    return entry && entry->contains("path") && entry->contains("name");
}

// Entries are compared by their folder text without letter case. A `path` that is not a
// text cannot be compared and fails the change.
std::string folded_path(const json::Object& entry) {
    const json::Value& path = entry.at("path");
    if (!path.is_string()) throw TypeFailure("A recent-projects entry has a 'path' that is not a text.");
    return lower_case(path.get_string());
}

}  // namespace

json::Array RecentService::get_recent_projects() const {
    std::lock_guard guard(recent_write_lock);
    return read_entries();
}

json::Array RecentService::read_entries() const {
    // A manifest whose existence cannot be tested is a failure of its own, not an empty list.
    if (!path_exists(manifest_file_)) return {};
    json::StoredJson stored = json::read_stored(manifest_file_);
    warn_unread("Warning: Failed to read recent projects: ", manifest_file_, stored);
    json::Array entries;
    if (!stored.value || !stored.value->is_array()) return entries;
    for (json::Value& element : stored.value->get_array())
        if (is_entry(element)) entries.push_back(std::move(element));
    return entries;
}

void RecentService::register_recent_project(std::string_view name, std::string_view path,
                                            std::optional<std::string_view> project_file) const {
    std::lock_guard guard(recent_write_lock);
    std::string folded = lower_case(path);
    json::Array entries;
    entries.reserve(MAX_RECENT_PROJECTS);
    json::Object entry{{"name", name}, {"path", path}};
    if (project_file && !project_file->empty()) entry["project_file"] = *project_file;
    entries.push_back(std::move(entry));
    for (json::Value& existing : read_entries()) {
        if (folded_path(existing.get_object()) == folded) continue;
        if (entries.size() < MAX_RECENT_PROJECTS) entries.push_back(std::move(existing));
    }
    write(entries, "Failed to register recent project: ");
}

void RecentService::remove_recent_project(std::string_view path) const {
    std::lock_guard guard(recent_write_lock);
    std::string folded = lower_case(path);
    json::Array kept;
    for (json::Value& existing : read_entries())
        if (folded_path(existing.get_object()) != folded) kept.push_back(std::move(existing));
    write(kept, "Failed to remove recent project: ");
}

void RecentService::write(const json::Array& entries, std::string_view failure_line) const {
    try {
        json::write_json_holding_lock(manifest_file_, entries);
    } catch (const IoError& failure) {
        print_line(std::string(failure_line) + failure.what());
    }
}

}  // namespace orvane
