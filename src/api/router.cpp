#include "api/router.hpp"


namespace orvane::api {

http::Router api_router() {
    http::Router router("/api");
    router.include(projects_router());
    router.include(photos_router());
    router.include(analysis_router());
    router.include(settings_router());
    router.include(sidecars_router());
    router.include(ingest_router());
    return router;
}

}  // namespace orvane::api
