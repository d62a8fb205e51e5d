#pragma once
// The photos API module's instances, built once when its router is built and shared by
// every route of the module.
#include "config.hpp"
#include "http/router.hpp"
#include "services/metadata/metadata_cache.hpp"
#include "services/project/settings_service.hpp"
#include "pool/processor_count.hpp"
#include "services/thumbnails/image_service.hpp"
#include "services/thumbnails/thumbnail_filler.hpp"
#include "services/thumbnails/tile_service.hpp"
#include "services/project/project_service.hpp"

#include <memory>

namespace orvane::api {

struct PhotosModule {
    ProjectService projects;
    ImageService images{config::paths().default_cache_dir};
    TileService tiles{images};
    MetadataCache metadata{config::paths().default_cache_dir};
    // Makes an opened project's missing grid thumbnails on every usable core; it reads the
    // capture times through `metadata`, so it is made after it and stopped before it.
    ThumbnailFiller filler{images, pool::usable_processors()};

    SettingsService settings{config::paths().settings_file};
};

// The thumbnail of a photo, and the photos the page shows (photos_thumbnail.cpp).
void add_thumbnail_routes(http::Router& router, std::shared_ptr<PhotosModule> module);

// The loupe's full-size view of a photo: its size and its tiles (photos_tile.cpp).
void add_tile_routes(http::Router& router, std::shared_ptr<PhotosModule> module);

// Capture times, camera facts and RAW+JPEG pairs of a project's photos (photos_metadata.cpp).
void add_metadata_routes(http::Router& router, std::shared_ptr<PhotosModule> module);

// Status, star and album changes of photos, one kind or many at once (photos_curation.cpp).
void add_curation_routes(http::Router& router, std::shared_ptr<PhotosModule> module);

// Moving ignored photos out of the shoot and back (rejects/photos_moves.cpp).
void add_reject_routes(http::Router& router, std::shared_ptr<PhotosModule> module);

}  // namespace orvane::api
