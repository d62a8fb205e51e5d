#include "services/analysis/photo_audit.hpp"

#include "config.hpp"
#include "console.hpp"
#include "platform/stop_requests.hpp"
#include "pool/process_pool.hpp"
#include "services/thumbnails/image_service.hpp"
#include "vision/image_file.hpp"
#include "vision/sharpness.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <system_error>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace orvane {
namespace fs = std::filesystem;

namespace {

// One landmarker per process, loaded at the first audit: loading the model for every
// photo would cost more than measuring it. It is loaded again only when it could not be
// loaded before and a model file has appeared since (a download by a later request), so
// a missing model is reported once, not for every photo. One photo at a time.
struct AuditTools {
    ImageService images{config::paths().default_cache_dir};
    std::unique_ptr<AuditService> faces = std::make_unique<AuditService>();
    std::mutex busy;

    AuditService& face_service() {
        if (!faces->mp_face_mesh && model_present()) faces = std::make_unique<AuditService>();
        return *faces;
    }

    static bool model_present() {
        FaceModelSettings places = FaceModelSettings::defaults();
        std::error_code ignored;
        return fs::exists(places.packaged_model, ignored) || fs::exists(places.local_model, ignored);
    }
};

AuditTools& audit_tools() {
    static AuditTools tools;
    return tools;
}

json::Array faces_to_json(const std::vector<FaceCalls>& faces) {
    json::Array list;
    for (const FaceCalls& face : faces) list.push_back(face.to_json());
    return list;
}

}  // namespace

const char* audit_work(FaceSearch search) {
    return search == FaceSearch::Thorough ? THOROUGH_AUDIT_WORK : AUDIT_WORK;
}

void register_audit_work() {
    for (FaceSearch search : {FaceSearch::Standard, FaceSearch::Thorough}) {
        pool::register_work(audit_work(search), [search](const std::string& task) {
            // The pool already runs one worker per processor: threads inside a worker
            // would only compete with the other workers.
            static const bool single_threaded = (cv::setNumThreads(1), platform::set_environment("VIPS_CONCURRENCY", "1"), true);
            (void)single_threaded;
            return audit_to_text(audit_single_photo(task, search));
        });
    }
}

PhotoAudit audit_single_photo(const fs::path& abs_path, FaceSearch search) {
    AuditTools& tools = audit_tools();
    std::lock_guard guard(tools.busy);
    try {
        // The thumbnail is decoded from the bytes just written (or read once), never read
        // back from the cache. The whole-image score reads it as grey, which is the JPEG's
        // own luma and not the grey of the colour picture, so it decodes the bytes again.
        thumbnails::JpegBytes thumbnail = tools.images.get_thumbnail_bytes(abs_path, GRID_THUMBNAIL_SIZE);
        FaceMetrics face = tools.face_service().analyze_face_metrics(vision::decode_image(thumbnail, cv::IMREAD_COLOR), search);
        double blur = face.face_sharpness > 0.0
                          ? face.face_sharpness
                          : vision::compute_blur_score(vision::decode_image(thumbnail, cv::IMREAD_GRAYSCALE));
        return {blur,          face.eyes_closed, face.mouth_open, face.sad_face, face.smile_score,
                face.has_face, face.faces};
    } catch (const std::exception& failure) {
        // Any failure of one photo yields the zero result: one bad file must not cost the
        // worker process, and with it the photo, an unexplained crash.
        print_line("Error auditing photo " + abs_path.string() + ": " + failure.what());
    }
    return {};
}

void store_audit(json::Object& metrics, const PhotoAudit& audit) {
    // An existing key keeps its place in the record; a new one is appended.
    metrics["blur_score"] = audit.blur_score;
    metrics["eyes_open"] = !audit.eyes_closed;
    metrics["mouth_open"] = audit.mouth_open;
    metrics["sad_face"] = audit.sad_face;
    metrics["smile_score"] = audit.smile_score;
    metrics["has_face"] = audit.has_face;
    metrics["faces"] = faces_to_json(audit.faces);
}

void store_softness(json::Object& metrics, const vision::Softness& softness) {
    metrics["soft_blur"] = softness.soft;
    metrics["neighbour_sharpness"] = softness.neighbours;
}

std::string audit_to_text(const PhotoAudit& audit) {
    return json::to_compact_text(json::Array{audit.blur_score, audit.eyes_closed, audit.mouth_open, audit.sad_face,
                                             audit.smile_score, audit.has_face, faces_to_json(audit.faces)});
}

PhotoAudit audit_from_text(const std::string& text) {
    auto not_a_result = [&] { return InvalidValueError("a worker answered something that is not an audit result: " + text); };
    json::Value parsed = json::parse(text);
    if (!parsed.is_array() || parsed.get_array().size() != 7) throw not_a_result();
    const json::Array& values = parsed.get_array();
    try {
        PhotoAudit audit{values[0].to_number<double>(), values[1].as_bool(),     values[2].as_bool(),
                         values[3].as_bool(),           values[4].to_number<double>(), values[5].as_bool(),
                         {}};
        for (const json::Value& face : values[6].as_array()) audit.faces.push_back(FaceCalls::from_json(face));
        return audit;
    } catch (const std::exception&) {
        throw not_a_result();
    }
}

}  // namespace orvane
