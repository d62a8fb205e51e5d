#include "api/analysis/analysis_requests.hpp"

namespace orvane::api {

const models::Record& project_dir_query() {
    using models::Kind;
    static const models::Record query{"ProjectDirQuery", {{"project_dir", Kind::Text, false, std::nullopt}}};
    return query;
}

const models::Field& time_source_field() {
    static const models::Field field{"time_source", models::Kind::Text, false, json::Value("file"),
                                     "The clock the grouping reads: the files' times or the cameras'.",
                                     {"file", "camera"}};
    return field;
}

const models::Record& clusters_query() {
    static const models::Record query{"ClustersQuery", {project_dir_query().fields.front(), time_source_field()}};
    return query;
}

}  // namespace orvane::api
