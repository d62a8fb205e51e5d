#include "vision/face/face_landmarker.hpp"

#include "failures.hpp"
#include "vision/face/model_bundle.hpp"

#include <algorithm>

namespace orvane::vision::face {
namespace {

// Boxes of the two detectors overlapping more than this are the same face.
constexpr float SAME_FACE_OVERLAP = 0.3f;
// The two detectors draw boxes of different sizes, so a face can pass the test above
// twice; faces whose landmarks cover boxes overlapping more than this are one.
constexpr float SAME_LANDMARKS_OVERLAP = 0.5f;

Detection landmark_box(const FaceLandmarks& face) {
    Detection box;
    box.xmin = box.ymin = 1e9f;
    box.xmax = box.ymax = -1e9f;
    for (const Landmark& p : face) {
        box.xmin = std::min(box.xmin, static_cast<float>(p.x));
        box.xmax = std::max(box.xmax, static_cast<float>(p.x));
        box.ymin = std::min(box.ymin, static_cast<float>(p.y));
        box.ymax = std::max(box.ymax, static_cast<float>(p.y));
    }
    return box;
}

}  // namespace

std::vector<FaceLandmarks> distinct_faces(std::vector<FaceLandmarks> first, std::vector<FaceLandmarks> second) {
    for (FaceLandmarks& face : second) first.push_back(std::move(face));
    std::vector<FaceLandmarks> kept;
    std::vector<Detection> boxes;
    for (FaceLandmarks& face : first) {
        Detection box = landmark_box(face);
        bool apart = std::none_of(boxes.begin(), boxes.end(), [&](const Detection& other) {
            return intersection_over_union(box, other) > SAME_LANDMARKS_OVERLAP;
        });
        if (!apart) continue;
        boxes.push_back(box);
        kept.push_back(std::move(face));
    }
    return kept;
}

double face_width(const FaceLandmarks& face) {
    Detection box = landmark_box(face);
    return box.xmax - box.xmin;
}

namespace {

// A first pass sets a network up and checks every layer's shapes now, not on the
// first photo.
const cv::Mat& blank_image() {
    static const cv::Mat blank(64, 64, CV_32FC3, cv::Scalar::all(0));
    return blank;
}

void keep_at_most(std::vector<Detection>& found, int count) {
    if (found.size() > static_cast<std::size_t>(count)) found.resize(static_cast<std::size_t>(count));
}

}  // namespace

FaceLandmarker::FaceLandmarker(const std::filesystem::path& bundle_path) {
    ModelBundle bundle = read_model_bundle(bundle_path);
    try {
        // The nets keep their own copies of the weights; the files are not needed after.
        detector_ = std::make_unique<FaceDetector>(TfliteModel(std::move(bundle.detector), DETECTOR_MEMBER),
                                                   short_range_layout());
        mesh_ = std::make_unique<FaceMesh>(TfliteModel(std::move(bundle.landmarks), LANDMARKS_MEMBER));
        detector_->detect(blank_image());
        mesh_->run(blank_image(), {Region{}});
    } catch (const cv::Exception& error) {
        throw InvalidValueError("model bundle " + bundle_path.string() + " cannot be run: " + error.msg);
    } catch (const InvalidValueError& error) {
        throw InvalidValueError("model bundle " + bundle_path.string() + ": " + error.what());
    }
}

void FaceLandmarker::load_full_range(const std::filesystem::path& model) {
    std::vector<std::uint8_t> bytes = read_model_file(model);
    try {
        auto detector = std::make_unique<FaceDetector>(TfliteModel(std::move(bytes), model.filename().string()),
                                                       full_range_layout());
        detector->detect(blank_image());
        full_range_ = std::move(detector);
    } catch (const cv::Exception& error) {
        throw InvalidValueError("face model " + model.string() + " cannot be run: " + error.msg);
    } catch (const InvalidValueError& error) {
        throw InvalidValueError("face model " + model.string() + ": " + error.what());
    }
}

FaceLandmarker::~FaceLandmarker() = default;

std::vector<Detection> FaceLandmarker::detect_full_range(const cv::Mat& image_float) {
    if (!full_range_) throw InvalidValueError("no full-range face detector was loaded");
    return full_range_->detect(image_float);
}

std::vector<Detection> FaceLandmarker::detect_faces(const cv::Mat& image_float, FaceSearch search) {
    std::vector<Detection> found = detector_->detect(image_float);
    if (search == FaceSearch::Standard) {
        keep_at_most(found, STANDARD_MAX_FACES);
        return found;
    }
    // The short-range detector's faces come first, as the standard search finds them;
    // the full-range detector adds the faces it alone sees.
    if (full_range_) found = merge_detections(std::move(found), full_range_->detect(image_float), SAME_FACE_OVERLAP);
    keep_at_most(found, THOROUGH_MAX_FACES);
    return found;
}

std::vector<std::optional<FaceLandmarks>> FaceLandmarker::find_landmarks(const cv::Mat& image_float,
                                                                         const std::vector<Region>& regions) {
    return mesh_->run(image_float, regions);
}

std::vector<FaceLandmarks> FaceLandmarker::landmarks_of(const cv::Mat& image_float,
                                                        const std::vector<Detection>& found,
                                                        std::vector<Detection>* kept) {
    std::vector<Region> regions;
    for (const Detection& d : found) regions.push_back(face_region(d, image_float.cols, image_float.rows));
    std::vector<std::optional<FaceLandmarks>> marks = find_landmarks(image_float, regions);
    std::vector<FaceLandmarks> faces;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (!marks[i]) continue;
        faces.push_back(std::move(*marks[i]));
        if (kept) kept->push_back(found[i]);
    }
    return faces;
}

std::vector<FaceLandmarks> FaceLandmarker::detect(const cv::Mat& rgb, FaceSearch search) {
    if (rgb.empty() || rgb.type() != CV_8UC3) throw InvalidValueError("face landmarks need an 8-bit RGB image");
    cv::Mat image;
    rgb.convertTo(image, CV_32F);
    if (search == FaceSearch::Standard) return landmarks_of(image, detect_faces(image, search));
    if (!full_range_) return distinct_faces(landmarks_of(image, detect_faces(image, search)));
    // The short-range detector's faces come first. A full-range box counts as the same face
    // only when it overlaps a short-range box the landmark model took: where the landmark
    // model rejects the short-range box, the full-range one may still give the face.
    std::vector<Detection> short_range = detector_->detect(image), landmarked;
    keep_at_most(short_range, THOROUGH_MAX_FACES);
    std::vector<FaceLandmarks> faces = landmarks_of(image, short_range, &landmarked);
    std::vector<Detection> added;
    for (const Detection& d : full_range_->detect(image)) {
        bool seen = std::any_of(landmarked.begin(), landmarked.end(), [&](const Detection& other) {
            return intersection_over_union(d, other) > SAME_FACE_OVERLAP;
        });
        if (!seen) added.push_back(d);
    }
    keep_at_most(added, THOROUGH_MAX_FACES - static_cast<int>(faces.size()));
    for (FaceLandmarks& face : landmarks_of(image, added)) faces.push_back(std::move(face));
    return distinct_faces(std::move(faces));
}

std::vector<FaceLandmarks> FaceLandmarker::detect_in_tiles(const cv::Mat& rgb, FaceSearch search, int tiles) {
    // Each part is 4 / (3 tiles + 1) of the image each way, so neighbours overlap by a
    // quarter of a part and a small face cut by one part's edge lies whole in the next.
    const double part = 4.0 / (3.0 * tiles + 1);
    std::vector<FaceLandmarks> found;
    for (int row = 0; row < tiles; ++row) {
        for (int column = 0; column < tiles; ++column) {
            cv::Rect tile(cvRound(column * 0.75 * part * rgb.cols), cvRound(row * 0.75 * part * rgb.rows),
                          cvRound(part * rgb.cols), cvRound(part * rgb.rows));
            tile &= cv::Rect(0, 0, rgb.cols, rgb.rows);
            for (FaceLandmarks& face : detect(rgb(tile).clone(), search)) {
                for (Landmark& p : face) {
                    p = {(tile.x + p.x * tile.width) / rgb.cols, (tile.y + p.y * tile.height) / rgb.rows,
                         p.z * tile.width / rgb.cols};
                }
                found.push_back(std::move(face));
            }
        }
    }
    found = distinct_faces(std::move(found));
    if (found.size() > static_cast<std::size_t>(THOROUGH_MAX_FACES)) found.resize(THOROUGH_MAX_FACES);
    return found;
}

}  // namespace orvane::vision::face
