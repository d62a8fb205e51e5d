#include "services/analysis/photo_audit.hpp"

#include "services/analysis/declared_rows.hpp"

#include "config.hpp"
#include "console.hpp"
#include "platform/stop_requests.hpp"
#include "pool/process_pool.hpp"
#include "services/photo_formats.hpp"
#include "services/thumbnails/image_service.hpp"
#include "vision/image_file.hpp"
#include "vision/image_header.hpp"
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

// The result declared once: the keys of the metrics record and of the worker's text.
const DeclaredRows<PhotoAudit>& audit_rows() {
    using A = PhotoAudit;
    static const DeclaredRows<PhotoAudit> rows{"an audit result",
                                               {{"blur_score", &A::blur_score},
                                                {"eyes_open", &A::eyes_open},
                                                {"mouth_open", &A::mouth_open},
                                                {"sad_face", &A::sad_face},
                                                {"smile_score", &A::smile_score},
                                                {"has_face", &A::has_face},
                                                {"faces", &A::faces, face_calls_rows()},
                                                {"eye_sharpness", &A::eye_sharpness}}};
    return rows;
}

// The photo decoded at a half or a quarter of its size (JPEG decodes that much faster),
// at least LARGER_DECODE_SIDE on its longer side; empty when the photo is no larger than
// that or cannot be decoded so.
constexpr int LARGER_DECODE_SIDE = 1024;

cv::Mat larger_decode(const fs::path& photo) {
    if (is_raw_file_name(photo.filename().string())) return {};
    std::optional<vision::ImageSize> size = vision::declared_image_size(photo);
    if (!size) return {};
    int longer = std::max(size->width, size->height);
    if (longer < LARGER_DECODE_SIDE) return {};
    int flags = longer >= 4 * LARGER_DECODE_SIDE   ? cv::IMREAD_REDUCED_COLOR_4
                : longer >= 2 * LARGER_DECODE_SIDE ? cv::IMREAD_REDUCED_COLOR_2
                                                   : cv::IMREAD_COLOR;
    return vision::read_image(photo, flags);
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
        FaceMetrics face = tools.face_service().analyze_face_metrics(vision::decode_image(thumbnail, cv::IMREAD_COLOR),
                                                                     search, [&] { return larger_decode(abs_path); });
        double blur = face.face_sharpness > 0.0
                          ? face.face_sharpness
                          : vision::compute_blur_score(vision::decode_image(thumbnail, cv::IMREAD_GRAYSCALE));
        return {blur,          !face.eyes_closed, face.mouth_open, face.sad_face, face.smile_score,
                face.has_face, face.faces,       face.eye_sharpness};
    } catch (const std::exception& failure) {
        // Any failure of one photo yields the zero result: one bad file must not cost the
        // worker process, and with it the photo, an unexplained crash.
        print_line("Error auditing photo " + abs_path.string() + ": " + failure.what());
    }
    return {};
}

void store_audit(json::Object& metrics, const PhotoAudit& audit) {
    // An existing key keeps its place in the record; a new one is appended.
    for (const auto& row : audit_rows().rows()) metrics[row.key] = audit_rows().value_of(row, audit);
}

void store_softness(json::Object& metrics, const vision::Softness& softness, const vision::Softness& eyes) {
    metrics["soft_blur"] = softness.soft;
    metrics["neighbour_sharpness"] = softness.neighbours;
    metrics["soft_eyes"] = eyes.soft;
    metrics["neighbour_eye_sharpness"] = eyes.neighbours;
}

std::string audit_to_text(const PhotoAudit& audit) { return json::to_compact_text(audit_rows().write(audit)); }

PhotoAudit audit_from_text(const std::string& text) {
    try {
        return audit_rows().read(json::parse(text));
    } catch (const std::exception& failure) {
        throw InvalidValueError("a worker answered something that is not an audit result (" +
                                std::string(failure.what()) + "): " + text);
    }
}

}  // namespace orvane
