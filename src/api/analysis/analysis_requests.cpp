#include "api/analysis/analysis_requests.hpp"

namespace orvane::api {

const models::Record& project_dir_query() {
    using models::Kind;
    static const models::Record query{"ProjectDirQuery", {{"project_dir", Kind::Text, false, std::nullopt}}};
    return query;
}

}  // namespace orvane::api
