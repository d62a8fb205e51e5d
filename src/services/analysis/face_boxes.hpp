#pragma once
// The faces of one photo on demand, for the loupe's zoom to faces: those the audit stored
// for it when it was audited (in the project of the nearest folder above it that has
// one), else the audit's detector and calls run on its 512-pixel thumbnail (upright, so
// the boxes are fractions of the photo's upright frame) with the search the settings
// name, the answers of recent photos kept in memory.
#include "services/analysis/audit_service.hpp"
#include "services/project/project_service.hpp"
#include "services/thumbnails/image_service.hpp"

#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

class FaceBoxService {
public:
    static constexpr size_t CACHED_PHOTOS = 64;
    // `faces` is used by one request at a time (its landmarker is not shared between
    // threads); `search` answers the settings' face search when a photo needs one.
    FaceBoxService(AuditService& faces, ImageService images, ProjectService projects,
                   std::function<FaceSearch()> search)
        : faces_(faces), images_(std::move(images)), projects_(std::move(projects)), search_(std::move(search)) {}

    // The faces, in the detector's order; none without a face model. Raises as
    // ImageService::get_thumbnail for a missing, irregular or undecodable photo that was
    // never audited.
    std::vector<FaceCalls> faces_of(const std::filesystem::path& photo);

    // The faces the audit stored for the photo; nothing when no project above it holds an
    // audited record of it, or when that record cannot be read.
    std::optional<std::vector<FaceCalls>> stored_faces(const std::filesystem::path& photo) const;

private:
    std::optional<std::vector<FaceCalls>> stored_in_project(const std::filesystem::path& photo) const;

    AuditService& faces_;
    ImageService images_;
    ProjectService projects_;
    std::function<FaceSearch()> search_;
    std::mutex lock_;  // guards faces_ and recent_
    std::list<std::pair<std::string, std::vector<FaceCalls>>> recent_;  // newest first
};

}  // namespace orvane
