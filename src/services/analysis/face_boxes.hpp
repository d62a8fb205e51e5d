#pragma once
// The faces of one photo on demand, for the loupe's zoom to faces: the audit's detector
// and calls run on the photo's 512-pixel thumbnail (upright, so the boxes are fractions of
// the photo's upright frame), the answers of recent photos kept in memory.
#include "services/analysis/audit_service.hpp"
#include "services/thumbnails/image_service.hpp"

#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

class FaceBoxService {
public:
    static constexpr size_t CACHED_PHOTOS = 64;
    // `faces` is used by one request at a time (its landmarker is not shared between threads).
    FaceBoxService(AuditService& faces, ImageService images) : faces_(faces), images_(std::move(images)) {}

    // The faces found, in the detector's order; none without a face model. Raises as
    // ImageService::get_thumbnail for a missing, irregular or undecodable photo.
    std::vector<FaceCalls> faces_of(const std::filesystem::path& photo);

private:
    AuditService& faces_;
    ImageService images_;
    std::mutex lock_;  // guards faces_ and recent_
    std::list<std::pair<std::string, std::vector<FaceCalls>>> recent_;  // newest first
};

}  // namespace orvane
