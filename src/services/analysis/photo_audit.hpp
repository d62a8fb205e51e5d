#pragma once
// The audit of one photo: its sharpness and what its faces show, measured on its
// 512-pixel thumbnail (small faces searched and read on a larger decode of the photo).
// Runs in the audit pool's worker processes, or on the caller's thread for the few photos
// the clustering job audits on the spot.
#include "json/json.hpp"
#include "services/analysis/audit_service.hpp"
#include "vision/relative_sharpness.hpp"

#include <filesystem>
#include <string>

namespace orvane {

// The audit's result of one photo, stored in its metrics record under the names of its
// declaration (photo_audit.cpp), in that order. The zero result is a default one.
struct PhotoAudit {
    double blur_score = 0.0;
    bool eyes_open = true;
    bool mouth_open = false;
    bool sad_face = false;
    double smile_score = 0.0;
    bool has_face = false;
    std::vector<FaceCalls> faces;
    double eye_sharpness = 0.0;  // of the largest face

    bool operator==(const PhotoAudit&) const = default;
};

// The kinds of pool work that audit one photo path (the task) into a PhotoAudit, with
// the standard and with the thorough face search.
inline constexpr const char* AUDIT_WORK = "audit";
inline constexpr const char* THOROUGH_AUDIT_WORK = "audit-thorough";

const char* audit_work(FaceSearch search);

// The small program that does nothing but this work, built and installed beside the
// application; the audit's pool starts it when it is there (pool::worker_program).
inline constexpr const char* AUDIT_WORKER_PROGRAM = "orvane-worker";

// Makes the audit known to worker processes started from this executable.
void register_audit_work();

// The audit of one photo file, on the caller's thread (a pool worker's or the server's):
// the process's face landmarker is loaded once and kept for every photo it audits. A
// photo that cannot be measured is logged and yields the zero result.
PhotoAudit audit_single_photo(const std::filesystem::path& abs_path, FaceSearch search = FaceSearch::Thorough);

// Stores every value of the result in a metrics record; present keys keep their place.
void store_audit(json::Object& metrics, const PhotoAudit& audit);

// Stores a photo's softness against its neighbours: soft_blur, and neighbour_sharpness
// (the median it was compared with; 0 when it had too few neighbours); and the softness of
// its largest face's eyes against the faces of its neighbours: soft_eyes and
// neighbour_eye_sharpness.
void store_softness(json::Object& metrics, const vision::Softness& softness, const vision::Softness& eyes);

// The text that carries a result from a worker, and back.
std::string audit_to_text(const PhotoAudit& audit);
PhotoAudit audit_from_text(const std::string& text);

}  // namespace orvane
