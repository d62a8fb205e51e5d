#include "vision/face/face_measures.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::vision::face {
namespace {

// How much a vertical pixel weighs against a horizontal one (see the header).
constexpr double VERTICAL_WEIGHT = 1.5;
constexpr double RATIO_EPSILON = 1e-6;

// Face-mesh points of the eye and mouth rules: an eye's two upper and lower lid pairs and
// its two corners; the lips' inner middle and the mouth's corners; the chin.
struct EyePoints {
    int top1, bottom1, top2, bottom2, corner1, corner2;
};
constexpr EyePoints FIRST_EYE{160, 144, 158, 153, 33, 133};
constexpr EyePoints SECOND_EYE{385, 380, 387, 373, 362, 263};
constexpr int UPPER_LIP = 13;
constexpr int LOWER_LIP = 14;
constexpr int MOUTH_CORNER_1 = 61;
constexpr int MOUTH_CORNER_2 = 291;
constexpr int UPPER_LIP_TOP = 0;
constexpr int LOWER_LIP_BOTTOM = 17;

double eye_ratio(const FaceLandmarks& f, const EyePoints& eye) {
    return (landmark_distance(f[eye.top1], f[eye.bottom1]) + landmark_distance(f[eye.top2], f[eye.bottom2])) /
           (2 * landmark_distance(f[eye.corner1], f[eye.corner2]) + RATIO_EPSILON);
}

}  // namespace

double landmark_distance(const Landmark& a, const Landmark& b) {
    double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

FaceLandmarks to_measure_units(const FaceLandmarks& face, cv::Size image_size) {
    // Landmarks come as fractions of the width (x, and z, which is on the scale of x)
    // and of the height (y). For a 3:2 landscape frame both factors below are 1.
    double longer = std::max(image_size.width, image_size.height);
    double across = image_size.width / longer;
    double down = VERTICAL_WEIGHT * image_size.height / longer;
    FaceLandmarks scaled(face.size());
    std::transform(face.begin(), face.end(), scaled.begin(), [&](const Landmark& p) {
        return Landmark{p.x * across, p.y * down, p.z * across};
    });
    return scaled;
}

FaceMeasures measure_face(const FaceLandmarks& f) {
    FaceMeasures m;
    m.eye_ratio_1 = eye_ratio(f, FIRST_EYE);
    m.eye_ratio_2 = eye_ratio(f, SECOND_EYE);
    m.mouth_ratio = landmark_distance(f[UPPER_LIP], f[LOWER_LIP]) /
                    (2 * landmark_distance(f[MOUTH_CORNER_1], f[MOUTH_CORNER_2]) + RATIO_EPSILON);
    m.smile_value = (f[UPPER_LIP_TOP].y + f[LOWER_LIP_BOTTOM].y) / 2 - (f[MOUTH_CORNER_1].y + f[MOUTH_CORNER_2].y) / 2;
    return m;
}

FaceMeasures measure_face(const FaceLandmarks& face, cv::Size image_size) {
    return measure_face(to_measure_units(face, image_size));
}

}  // namespace orvane::vision::face
