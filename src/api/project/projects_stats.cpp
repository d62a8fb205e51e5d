// GET /api/projects/stats: a project's summary, cached per project file for as long as the
// file's modification time stays the same.
#include "api/project/project_requests.hpp"
#include "api/project/projects_endpoints.hpp"
#include "http/validation.hpp"
#include "services/path_exists.hpp"
#include "services/project/project_stats.hpp"
#include "services/text_case.hpp"

#include <optional>
#include <unordered_map>

namespace orvane::api {
namespace fs = std::filesystem;

namespace {

struct CachedStatistics {
    // The exact file time (to the file system's resolution), not a rounded number of seconds.
    fs::file_time_type modified;
    json::Object answer;
};

// Keyed by the project file's path, lower-cased; one entry per file ever asked for.
std::mutex stats_cache_lock;
std::unordered_map<std::string, CachedStatistics> stats_mtime_cache;

std::optional<json::Object> cached_statistics(const std::string& key, fs::file_time_type modified) {
    std::lock_guard guard(stats_cache_lock);
    auto found = stats_mtime_cache.find(key);
    if (found == stats_mtime_cache.end() || found->second.modified != modified) return std::nullopt;
    return found->second.answer;
}

void store_statistics(const std::string& key, fs::file_time_type modified, const json::Object& answer) {
    std::lock_guard guard(stats_cache_lock);
    stats_mtime_cache.insert_or_assign(key, CachedStatistics{modified, answer});
}

fs::file_time_type modification_time(const fs::path& file) {
    std::error_code error;
    fs::file_time_type modified = fs::last_write_time(file, error);
    if (error) IoError::raise(error, file);
    return modified;
}

// With pairing on, a RAW+JPEG pair counts as one photo; each way of counting has its entry.
json::Object statistics_of(const ProjectService& projects, const std::string& folder, bool pairs) {
    fs::path file = projects._get_project_file(folder);
    if (!path_exists(file)) throw NotFoundError("Project configuration not found for '" + folder + "'.");
    fs::file_time_type modified = modification_time(file);
    std::string key = lower_case(file.string()) + (pairs ? "" : "\n(unpaired)");
    if (auto cached = cached_statistics(key, modified)) return std::move(*cached);

    std::string text = json::read_file(file);
    std::string_view content = json::trim(text);
    if (content.empty()) throw NotFoundError("Project configuration file is empty.");
    json::Object answer;
    try {
        answer = project_statistics(content, folder, pairs);
    } catch (const InvalidValueError& failure) {  // not JSON, or not UTF-8: as a load answers it
        throw NotFoundError(std::string("Project configuration file is corrupted: ") + failure.what());
    }
    store_statistics(key, modified, answer);
    return answer;
}

}  // namespace

http::Response get_project_stats(ProjectsModule& module, const http::Request& request) {
    auto query = http::query_record(request, ProjectQuery::record());
    try {
        bool pairs = module.settings.get_settings().pair_raw_jpeg;
        return http::Response::json(statistics_of(module.projects, query.source_directory, pairs));
    } catch (const NotFoundError& failure) {
        throw HttpError(404, failure.what());
    } catch (const IoError& failure) {
        throw HttpError(500, std::string("Failed to calculate project statistics: ") + failure.what());
    }
}

}  // namespace orvane::api
