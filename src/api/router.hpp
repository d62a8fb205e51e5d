#pragma once
#include "http/router.hpp"

namespace orvane::api {

// The /api router: the areas in their order (projects, photos, analysis, settings,
// sidecars, ingest); building it builds every area's service instances.
http::Router api_router();

// /api/projects: folders, the recent list, statistics, the project lifecycle and export.
http::Router projects_router();

// /api/photos: thumbnails, the curation of single photos and batches, and metadata.
http::Router photos_router();

// /api/analysis: the jobs' progress, the batch audit, burst groups and clustering.
http::Router analysis_router();

// /api/settings: the global settings and the thumbnail cache.
http::Router settings_router();

// /api/sidecars: writing and reading the photos' XMP sidecars, and the writer's status.
http::Router sidecars_router();

// /api/ingest: copying shoots off memory cards, verified, into the photographer's folders.
http::Router ingest_router();

}  // namespace orvane::api
