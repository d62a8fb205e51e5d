#include "services/analysis/audit_service.hpp"

#include "config.hpp"
#include "console.hpp"
#include "failures.hpp"
#include "file_replacement.hpp"
#include "platform/download.hpp"
#include "platform/files.hpp"
#include "vision/face/face_measures.hpp"
#include "vision/image_file.hpp"
#include "vision/face/model_bundle.hpp"
#include "vision/rounding.hpp"
#include "vision/sharpness.hpp"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace orvane {
namespace fs = std::filesystem;
using vision::face::FaceLandmarks;
using vision::face::Landmark;

namespace {

constexpr const char* DEFAULT_MODEL_HOST = "storage.googleapis.com";
constexpr const char* MODEL_FILE = "face_landmarker.task";
constexpr const char* FULL_RANGE_FILE = "face_detection_full_range.tflite";
constexpr int SMILE_PLACES = 4;
// A download that moves less than a byte a second for this long has stalled.
constexpr long STALL_SECONDS = 60;
constexpr long CONNECT_TIMEOUT_SECONDS = 30;

bool is_present(const fs::path& path) {
    std::error_code ignored;
    return !path.empty() && fs::exists(path, ignored);
}

double face_sharpness(const FaceLandmarks& f, const cv::Mat& gray) {
    std::vector<cv::Point2d> points;
    points.reserve(f.size());
    for (const Landmark& p : f) points.emplace_back(p.x, p.y);
    return vision::compute_roi_sharpness(gray, vision::landmark_box(points, gray.size()));
}

FaceCalls face_calls(const FaceLandmarks& face, const cv::Mat& gray) {
    FaceCalls calls;
    auto [left, right] = std::minmax_element(face.begin(), face.end(),
                                             [](const Landmark& a, const Landmark& b) { return a.x < b.x; });
    auto [top, bottom] = std::minmax_element(face.begin(), face.end(),
                                             [](const Landmark& a, const Landmark& b) { return a.y < b.y; });
    calls.x = left->x;
    calls.y = top->y;
    calls.width = right->x - left->x;
    calls.height = bottom->y - top->y;
    vision::face::FaceMeasures measures = vision::face::measure_face(face, gray.size());
    calls.eyes_closed = measures.eyes_closed();
    calls.mouth_open = measures.mouth_open();
    calls.sad_face = measures.sad();
    calls.smile_score = vision::round_to_places(std::max(measures.smile_value, 0.0), SMILE_PLACES);
    calls.sharpness = std::max(face_sharpness(face, gray), 0.0);
    return calls;
}

// The preferred place when something is there or no other place is given.
const fs::path& first_present(const fs::path& preferred, const fs::path& otherwise) {
    return is_present(preferred) || otherwise.empty() ? preferred : otherwise;
}

void close_file(std::FILE* file) { std::fclose(file); }

std::string model_url(const std::string& host) {
    std::string origin = host.find("://") == std::string::npos ? "https://" + host : host;
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    return origin + MODEL_DOWNLOAD_PATH;
}

// Downloads the model beside `destination` and puts it in place only once it is whole,
// on the disk and opens as a model bundle, so a broken download never leaves a file that
// would later count as the model.
void download_model(const std::string& url, const fs::path& destination) {
    replace_atomically(
        destination,
        [&](const fs::path& temporary) {
            std::unique_ptr<std::FILE, void (*)(std::FILE*)> file(platform::create_file_stream(temporary), close_file);
            if (!file) IoError::raise(std::error_code(errno, std::generic_category()), temporary);
            platform::download(url, file.get(), CONNECT_TIMEOUT_SECONDS, STALL_SECONDS);
            if (std::fclose(file.release()) != 0)
                IoError::raise(std::error_code(errno, std::generic_category()), temporary);
        },
        Flush::Content,
        [](const fs::path& temporary) {
            try {
                vision::face::read_model_bundle(temporary);
            } catch (const InvalidValueError&) {
                throw IoError("the downloaded file is not a face-landmarker model bundle");
            }
        });
}

}  // namespace

json::Object FaceMetrics::to_json() const {
    json::Object record;
    record["eyes_closed"] = eyes_closed;
    record["mouth_open"] = mouth_open;
    record["sad_face"] = sad_face;
    record["smile_score"] = smile_score;
    record["face_sharpness"] = face_sharpness;
    record["has_face"] = has_face;
    return record;
}

json::Object FaceCalls::to_json() const {
    return json::Object{{"box", json::Array{x, y, width, height}},
                        {"eyes_closed", eyes_closed},
                        {"mouth_open", mouth_open},
                        {"sad_face", sad_face},
                        {"smile_score", smile_score},
                        {"sharpness", sharpness}};
}

FaceCalls FaceCalls::from_json(const json::Value& value) {
    const json::Object& record = value.as_object();
    const json::Array& box = record.at("box").as_array();
    if (box.size() != 4) throw InvalidValueError("a face box holds four numbers");
    return {box[0].to_number<double>(),
            box[1].to_number<double>(),
            box[2].to_number<double>(),
            box[3].to_number<double>(),
            record.at("eyes_closed").as_bool(),
            record.at("mouth_open").as_bool(),
            record.at("sad_face").as_bool(),
            record.at("smile_score").to_number<double>(),
            record.at("sharpness").to_number<double>()};
}

FaceModelSettings FaceModelSettings::defaults() {
    FaceModelSettings settings;
    settings.packaged_model = config::paths().resource_dir / "models" / MODEL_FILE;
    settings.local_model = fs::path("models") / MODEL_FILE;
    settings.packaged_full_range = config::paths().resource_dir / "models" / FULL_RANGE_FILE;
    settings.local_full_range = fs::path("models") / FULL_RANGE_FILE;
    const char* host = std::getenv("ORVANE_MODEL_HOST");
    settings.download_host = host && *host ? host : DEFAULT_MODEL_HOST;
    return settings;
}

FaceMetrics measure_faces(const std::vector<FaceLandmarks>& faces, const cv::Mat& gray) {
    FaceMetrics metrics;
    if (faces.empty()) return metrics;
    double largest_smile = 0.0;
    double sharpness_sum = 0.0;
    int sharp_faces = 0;
    for (const FaceLandmarks& face : faces) {
        vision::face::FaceMeasures measures = vision::face::measure_face(face, gray.size());
        if (measures.eyes_closed()) metrics.eyes_closed = true;
        if (measures.mouth_open()) metrics.mouth_open = true;
        if (measures.smile_value > largest_smile) largest_smile = measures.smile_value;
        if (measures.sad()) metrics.sad_face = true;
        FaceCalls calls = face_calls(face, gray);
        if (calls.sharpness > 0.0) {
            sharpness_sum += calls.sharpness;
            ++sharp_faces;
        }
        metrics.faces.push_back(calls);
    }
    metrics.smile_score = vision::round_to_places(largest_smile, SMILE_PLACES);
    metrics.face_sharpness = sharp_faces ? sharpness_sum / sharp_faces : 0.0;
    metrics.has_face = true;
    return metrics;
}

AuditService::AuditService() : AuditService(FaceModelSettings::defaults()) {}

AuditService::AuditService(FaceModelSettings settings) {
    if (!settings.landmark_runtime) return;
    try {
        ensure_model_downloaded(settings);
        mp_face_mesh = std::make_unique<vision::face::FaceLandmarker>(
            first_present(settings.packaged_model, settings.local_model));
    } catch (const Failure& error) {
        print_line(std::string("Failed to initialize MediaPipe FaceMesh: ") + error.what());
        return;
    }
    if (settings.packaged_full_range.empty() && settings.local_full_range.empty()) return;
    try {
        mp_face_mesh->load_full_range(first_present(settings.packaged_full_range, settings.local_full_range));
    } catch (const Failure& error) {
        // The standard search does not need it; a thorough one then runs the short-range
        // detector alone.
        print_line(std::string("Thorough face search without the full-range detector: ") + error.what());
    }
}

void AuditService::ensure_model_downloaded() { ensure_model_downloaded(FaceModelSettings::defaults()); }

void AuditService::ensure_model_downloaded(const FaceModelSettings& settings) {
    if (!settings.landmark_runtime || is_present(settings.packaged_model)) return;
    fs::path folder = settings.local_model.parent_path();
    std::error_code error;
    if (!folder.empty() && !fs::is_directory(folder, error)) {
        fs::create_directory(folder, error);
        if (error) IoError::raise(error, folder);
    }
    if (is_present(settings.local_model)) return;
    print_line("Downloading MediaPipe Face Landmarker model...");
    try {
        download_model(model_url(settings.download_host), settings.local_model);
    } catch (const IoError& failure) {
        print_line(std::string("Error downloading MediaPipe model: ") + failure.what());
        throw;
    }
}

std::vector<FaceLandmarks> AuditService::find_faces(const fs::path& image_path, cv::Mat& bgr, FaceSearch search) {
    if (!mp_face_mesh) return {};
    bgr = vision::read_image(image_path, cv::IMREAD_COLOR);
    return find_faces(bgr, search);
}

std::vector<FaceLandmarks> AuditService::find_faces(const cv::Mat& bgr, FaceSearch search) {
    if (!mp_face_mesh || bgr.empty()) return {};
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return mp_face_mesh->detect(rgb, search);
}

FaceMetrics AuditService::analyze_face_metrics(const fs::path& image_path, FaceSearch search) {
    if (!mp_face_mesh) return {};
    return analyze_face_metrics(vision::read_image(image_path, cv::IMREAD_COLOR), search);
}

FaceMetrics AuditService::analyze_face_metrics(const cv::Mat& bgr, FaceSearch search) {
    std::vector<FaceLandmarks> faces = find_faces(bgr, search);
    if (faces.empty()) return {};
    cv::Mat gray;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    return measure_faces(faces, gray);
}

bool AuditService::check_eyes_closed(const fs::path& image_path) {
    cv::Mat bgr;
    for (const FaceLandmarks& face : find_faces(image_path, bgr)) {
        if (vision::face::measure_face(face, bgr.size()).eyes_closed()) return true;
    }
    return false;
}

double AuditService::_dist(const Landmark& pt1, const Landmark& pt2) {
    return vision::face::landmark_distance(pt1, pt2);
}

}  // namespace orvane
