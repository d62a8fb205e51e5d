#include "api/project/project_requests.hpp"

namespace orvane::api {

using models::Kind;

const models::Record& source_directory_query() {
    static const models::Record query{"ProjectQuery", {{"source_directory", Kind::Text}}};
    return query;
}

const models::Record& remove_recent_request() {
    static const models::Record request{
        "RemoveRecentRequest",
        {
            {"path", Kind::Text},
            {"delete_disk", Kind::Flag, true, json::Value(false)},
        },
    };
    return request;
}

const models::Record& project_save_request() {
    static const models::Record request{
        "ProjectSaveRequest",
        {
            {"source_directory", Kind::Text},
            {"project_name", Kind::Text},
            {"created_at", Kind::Text, true, json::Value(nullptr)},
            {"settings", Kind::Object},
            {"albums", Kind::Object},
            {"photos", Kind::Object},
            {"is_manual", Kind::Flag, true, json::Value(false)},
        },
    };
    return request;
}

}  // namespace orvane::api
