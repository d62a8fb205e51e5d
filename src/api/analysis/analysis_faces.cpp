// GET /api/analysis/faces: the faces of one photo, each with its box (fractions of the
// photo's upright frame: left, top, width, height) and its calls, as the audit stores them.
#include "api/analysis/analysis_module.hpp"
#include "api/thumbnails/cached_image.hpp"
#include "http/validation.hpp"
#include "services/forward_slashes.hpp"

namespace orvane::api {
namespace {

struct FacesQuery {
    std::string path;
};

const models::RecordOf<FacesQuery>& faces_query() {
    static const models::RecordOf<FacesQuery> query{
        "FacesQuery",
        {{"path", &FacesQuery::path, models::Presence::Required, "Absolute path to the original photo on disk."}}};
    return query;
}

http::Response faces(AnalysisModule& module, const http::Request& request) {
    std::string path = forward_slashes(http::query_record(request, faces_query()).path);
    return answering_image([&] {
        json::Array list;
        for (const FaceCalls& face : module.face_boxes.faces_of(path)) list.push_back(face.to_json());
        return http::Response::json(json::Object{{"faces", std::move(list)}});
    });
}

}  // namespace

void add_face_routes(http::Router& router, std::shared_ptr<AnalysisModule> module) {
    router.heavy_get("/faces", [module](const http::Request& request) { return faces(*module, request); });
}

}  // namespace orvane::api
