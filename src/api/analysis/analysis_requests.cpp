#include "api/analysis/analysis_requests.hpp"

#include "models/project_models.hpp"

namespace orvane::api {

using models::Presence;

const models::RecordOf<ProjectDirQuery>& ProjectDirQuery::record() {
    static const models::RecordOf<ProjectDirQuery> query{
        "ProjectDirQuery", {{"project_dir", &ProjectDirQuery::project_dir, Presence::Required}}};
    return query;
}

const models::RecordOf<AnalysisRequest>& AnalysisRequest::record() {
    using R = AnalysisRequest;
    static const models::RecordOf<R> request{
        "AnalysisRequest",
        {
            {"project_dir", &R::project_dir, Presence::Required, "Absolute path to the project source directory."},
            {"face_search", &R::face_search, Presence::Defaulted,
             "How the audit looks for faces: the short-range detector, or both detectors for small faces too.",
             models::face_search_choices()},
        },
    };
    return request;
}

}  // namespace orvane::api
