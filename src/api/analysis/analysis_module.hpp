#pragma once
// The analysis API module's instances, built once when its router is built and shared
// by its routes (jobs, their progress, burst groups).
#include "config.hpp"
#include "http/router.hpp"
#include "services/analysis/audit_service.hpp"
#include "services/analysis/cluster_service.hpp"
#include "services/analysis/face_boxes.hpp"
#include "services/thumbnails/image_service.hpp"
#include "services/project/project_service.hpp"
#include "services/project/settings_service.hpp"

#include <memory>

namespace orvane::api {

// Building the audit service makes sure the face model is there (downloading it when
// missing); building the image service makes the thumbnail cache folder.
struct AnalysisModule {
    AuditService audit;
    ClusterService clusters;
    ImageService images{config::paths().default_cache_dir};
    ProjectService projects;
    FaceBoxService face_boxes{audit, images, projects, [this] {
                                  return settings.get_settings().face_search == "standard" ? FaceSearch::Standard
                                                                                           : FaceSearch::Thorough;
                              }};
    SettingsService settings{config::paths().settings_file};

    // The grouping's options: the clock asked for ("camera" or "file") and the pairing
    // setting.
    BurstOptions burst_options(std::string_view time_source) const {
        return {time_source == "file" ? BurstClock::FileTime : BurstClock::CameraTime,
                settings.get_settings().pair_raw_jpeg};
    }
};

// GET /clusters and /clusters/all (analysis_clusters.cpp).
void add_cluster_routes(http::Router& router, std::shared_ptr<AnalysisModule> module);

// GET /faces: the face boxes of one photo (analysis_faces.cpp).
void add_face_routes(http::Router& router, std::shared_ptr<AnalysisModule> module);

// POST /bursts/correct: a burst split, joined or given its best shot by hand
// (analysis_burst_fixes.cpp).
void add_burst_fix_routes(http::Router& router, std::shared_ptr<AnalysisModule> module);

}  // namespace orvane::api
