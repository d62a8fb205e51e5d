#pragma once
// Face landmarks of a still image, 478 landmarks per face. The standard search runs the
// short-range detector and keeps up to five faces; the thorough search adds the
// full-range detector, which finds small and distant faces, and keeps up to twenty. The
// models are read once, when the landmarker is made, and serve every later call; one
// landmarker is for one thread at a time.
#include "vision/face/face_detector.hpp"
#include "vision/face/face_mesh.hpp"

#include <filesystem>
#include <memory>

namespace orvane::vision::face {

enum class FaceSearch { Standard, Thorough };

inline constexpr int STANDARD_MAX_FACES = 5;
inline constexpr int THOROUGH_MAX_FACES = 20;

// The faces of `first`, then those of `second` that cover no place a face before them
// covers (their landmarks' boxes overlapping by more than half).
std::vector<FaceLandmarks> distinct_faces(std::vector<FaceLandmarks> first, std::vector<FaceLandmarks> second = {});

// The width of a face's landmarks as a fraction of its image's width.
double face_width(const FaceLandmarks& face);

class FaceLandmarker {
public:
    // Reads the model bundle; raises NotFoundError, or InvalidValueError for a bundle or
    // model it cannot use (damaged, or with an operator it does not know, named).
    explicit FaceLandmarker(const std::filesystem::path& bundle);
    ~FaceLandmarker();

    // Reads the full-range detector, raising as the constructor does; the landmarker
    // stays as it was when that fails.
    void load_full_range(const std::filesystem::path& model);

    // Whether the full-range detector is there; without it a thorough search runs the
    // short-range detector alone, keeping up to twenty faces.
    bool has_full_range() const { return full_range_ != nullptr; }

    // The faces in an 8-bit, three-channel RGB image, in the detectors' order.
    std::vector<FaceLandmarks> detect(const cv::Mat& rgb, FaceSearch search = FaceSearch::Standard);

    // The faces of an image searched in a grid of `tiles` x `tiles` overlapping parts, each
    // searched as an image of its own, so faces too small for a search of the whole image
    // are found and read from the pixels there are. Landmarks are fractions of the whole
    // image; a face found in two parts is kept once.
    std::vector<FaceLandmarks> detect_in_tiles(const cv::Mat& rgb, FaceSearch search, int tiles);

    // The two stages alone, for measuring them: detections of a float RGB image, and
    // landmarks for regions of it.
    std::vector<Detection> detect_faces(const cv::Mat& image_float, FaceSearch search = FaceSearch::Standard);
    std::vector<Detection> detect_full_range(const cv::Mat& image_float);
    std::vector<std::optional<FaceLandmarks>> find_landmarks(const cv::Mat& image_float,
                                                             const std::vector<Region>& regions);

private:
    // The landmarks of the faces the landmark model takes among `found`, in order; `kept`,
    // when given, receives their detections.
    std::vector<FaceLandmarks> landmarks_of(const cv::Mat& image_float, const std::vector<Detection>& found,
                                            std::vector<Detection>* kept = nullptr);

    std::unique_ptr<FaceDetector> detector_;
    std::unique_ptr<FaceDetector> full_range_;
    std::unique_ptr<FaceMesh> mesh_;
};

}  // namespace orvane::vision::face
