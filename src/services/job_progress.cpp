#include "services/job_progress.hpp"

#include "console.hpp"
#include "services/progress_registry.hpp"

#include <cstdint>
#include <string>

namespace orvane {

void start_audit_progress(std::string_view key) {
    replace_progress(key, json::Object{{"audit", "running"}, {"audit_current", 0}, {"audit_total", 0},
                                       {"cluster", "idle"},  {"export", "idle"},   {"copied", 0},
                                       {"total", 0}});
}

void start_clustering_progress(std::string_view key) {
    change_progress(key, [](json::Object& record) {
        if (record.empty()) {
            record = json::Object{{"audit", "idle"}, {"audit_current", 0}, {"audit_total", 0},
                                  {"export", "idle"}, {"copied", 0},        {"total", 0}};
        }
        record["cluster"] = "running";
    });
}

void start_export_progress(std::string_view key, std::size_t total) {
    replace_progress(key, json::Object{{"export", "running"},
                                       {"copied", 0},
                                       {"total", static_cast<std::int64_t>(total)},
                                       {"audit", "idle"},
                                       {"cluster", "idle"},
                                       {"audit_current", 0},
                                       {"audit_total", 0},
                                       {"failed", 0},
                                       {"failures", json::Array{}}});
}

void end_job_with_error(std::string_view key, std::string_view job, std::string_view line,
                        const std::exception& failure) {
    print_line(std::string(line) + failure.what());
    update_progress(key, json::Object{{job, "error"}});
}

}  // namespace orvane
