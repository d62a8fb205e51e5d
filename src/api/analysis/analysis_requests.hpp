#pragma once
// The request records of the analysis routes.
#include "models/record_of.hpp"

#include <optional>
#include <string>

namespace orvane::api {

// The body of the audit and of the clustering.
struct AnalysisRequest {
    std::string project_dir;
    std::optional<std::string> face_search;  // the settings' search when absent
    std::string time_source = "camera";  // the clustering's clock: "camera" or "file"

    static const models::RecordOf<AnalysisRequest>& record();
};

// The query of the burst groups.
struct ClustersQuery {
    std::string project_dir;
    std::string time_source = "camera";

    static const models::RecordOf<ClustersQuery>& record();
};

}  // namespace orvane::api
