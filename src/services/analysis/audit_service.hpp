#pragma once
// The face side of the quality audit: the faces of a photo (up to five, or twenty in a
// thorough search) turned into judgements (closed eyes, open mouth, a sad expression,
// smile strength, the sharpness of the face and of its eyes), and the face-landmark model
// file: where it is found, and its download when it is missing.
#include "json/json.hpp"
#include "vision/face/face_landmarker.hpp"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

// The face-landmark runtime is built into the program, so it is always there. A service
// can still be made without it (FaceModelSettings::landmark_runtime), which skips all
// face work and every model check.
inline constexpr bool HAS_MEDIAPIPE = true;

using vision::face::FaceSearch;

// What one face of a photo shows: where its landmarks lie (left, top, width and height
// as fractions of the image's width and height, clamped to the frame and rounded to 6
// places) and its own calls.
struct FaceCalls {
    std::array<double, 4> box{};
    bool eyes_closed = false;
    bool mouth_open = false;
    bool sad_face = false;
    double smile_score = 0.0;    // at least 0, rounded to 4 places
    double sharpness = 0.0;      // 0 for a face too small to measure
    double eye_sharpness = 0.0;  // of the region around both eyes; 0 when too small

    json::Object to_json() const;
    static FaceCalls from_json(const json::Value& value);
    bool operator==(const FaceCalls&) const = default;
};

template <class T>
class DeclaredRows;

// The face's calls declared once: the keys a stored face and the worker's text hold.
const DeclaredRows<FaceCalls>& face_calls_rows();

// Places a stored box keeps: the face networks' results differ in the sixth or seventh
// place from one processor to another.
inline constexpr int BOX_PLACES = 6;

// The face metrics record of a photo.
struct FaceMetrics {
    bool eyes_closed = false;
    bool mouth_open = false;
    bool sad_face = false;
    double smile_score = 0.0;
    double face_sharpness = 0.0;
    bool has_face = false;
    // The eye sharpness of the largest face; 0 without a face or when too small to measure.
    double eye_sharpness = 0.0;
    // Each face found, in the landmarker's order; the calls above cover them all.
    std::vector<FaceCalls> faces;

    // The record as JSON, keys in the order above up to has_face.
    json::Object to_json() const;
    bool operator==(const FaceMetrics&) const = default;
};

// Where the model is looked for and fetched from.
struct FaceModelSettings {
    // The copy shipped beside the program; empty when not packaged.
    std::filesystem::path packaged_model;
    // The copy used otherwise, downloaded when missing. Only its folder is ever created.
    std::filesystem::path local_model;
    // The download host ("host" or "host:port", HTTPS), or an origin with its scheme
    // ("http://127.0.0.1:8080").
    std::string download_host;
    bool landmark_runtime = HAS_MEDIAPIPE;
    // The full-range face detector of the thorough search, shipped with the program and
    // never downloaded: the packaged copy, else the one in the local model folder; with
    // both empty, a thorough search runs the short-range detector alone.
    std::filesystem::path packaged_full_range;
    std::filesystem::path local_full_range;

    // The resource folder's models/face_landmarker.task, models/face_landmarker.task from
    // the working directory, and the host from ORVANE_MODEL_HOST or the model publisher's;
    // models/face_detection_full_range.tflite in the same two folders.
    static FaceModelSettings defaults();
};

// Faces narrower than this, in pixels of the image searched, are smaller than the landmark
// model reads well.
inline constexpr int SMALL_FACE_PIXELS = 48;
// The parts each way a larger decode is searched in.
inline constexpr int LARGER_DECODE_TILES = 3;

// The model file's path on the download host.
inline constexpr const char* MODEL_DOWNLOAD_PATH =
    "/mediapipe-models/face_landmarker/face_landmarker/float16/1/face_landmarker.task";

// The judgements over the landmarks of the faces of one photo; `gray` is the photo in
// grey, for the face sharpness and the frame the landmarks are fractions of. No faces
// give the defaults.
FaceMetrics measure_faces(const std::vector<vision::face::FaceLandmarks>& faces, const cv::Mat& gray);

class AuditService {
public:
    // Builds the landmarker from the default model places; never raises for model or
    // landmarker problems: they are logged and leave mp_face_mesh null.
    AuditService();
    explicit AuditService(FaceModelSettings settings);

    // Makes sure a model file is present, downloading it when missing (to a temporary
    // name, renamed into place once it is complete and readable as a bundle). Raises
    // IoError for a failed download or folder, after logging the download's failure.
    static void ensure_model_downloaded();
    static void ensure_model_downloaded(const FaceModelSettings& settings);

    // The metrics of the faces in an image file; the defaults without a landmarker, for
    // a file that cannot be read as an image, and when no face is found.
    FaceMetrics analyze_face_metrics(const std::filesystem::path& image_path,
                                     FaceSearch search = FaceSearch::Standard);
    // The same for an image already decoded (BGR, as OpenCV reads it in colour); an empty
    // image gives the defaults. When a face found is narrower than SMALL_FACE_PIXELS and
    // `larger` gives a decode of the same photo at least twice the size, the small faces
    // are searched and read on that decode, part by part; everything is measured on `bgr`,
    // so the sharpness of every photo is measured at one size.
    FaceMetrics analyze_face_metrics(const cv::Mat& bgr, FaceSearch search = FaceSearch::Standard,
                                     const std::function<cv::Mat()>& larger = {});

    // Whether some face in the image has an eye the eye rule calls closed.
    bool check_eyes_closed(const std::filesystem::path& image_path);

    // The three-dimensional distance of two landmarks.
    static double _dist(const vision::face::Landmark& pt1, const vision::face::Landmark& pt2);

    // The landmarker, made once and used for every photo; null without a usable model.
    std::unique_ptr<vision::face::FaceLandmarker> mp_face_mesh;

private:
    // The faces in the image, and the image (BGR) itself; no faces when it cannot be read.
    std::vector<vision::face::FaceLandmarks> find_faces(const std::filesystem::path& image_path, cv::Mat& bgr,
                                                        FaceSearch search = FaceSearch::Standard);
    // The faces in a decoded BGR image; none when it is empty.
    std::vector<vision::face::FaceLandmarks> find_faces(const cv::Mat& bgr, FaceSearch search);
    // The faces with the small ones searched again on the larger decode, when it is there.
    std::vector<vision::face::FaceLandmarks> with_small_faces_read_larger(std::vector<vision::face::FaceLandmarks> faces,
                                                                          const cv::Mat& bgr, FaceSearch search,
                                                                          const std::function<cv::Mat()>& larger);
};

}  // namespace orvane
