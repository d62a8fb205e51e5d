#include "vision/face/face_measures.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::vision::face {
namespace {

// How much a vertical pixel weighs against a horizontal one (see the header).
constexpr double VERTICAL_WEIGHT = 1.5;
constexpr double RATIO_EPSILON = 1e-6;

double eye_ratio(const FaceLandmarks& f, int top1, int bottom1, int top2, int bottom2, int corner1, int corner2) {
    return (landmark_distance(f[top1], f[bottom1]) + landmark_distance(f[top2], f[bottom2])) /
           (2 * landmark_distance(f[corner1], f[corner2]) + RATIO_EPSILON);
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
    m.eye_ratio_1 = eye_ratio(f, 160, 144, 158, 153, 33, 133);
    m.eye_ratio_2 = eye_ratio(f, 385, 380, 387, 373, 362, 263);
    m.mouth_ratio = landmark_distance(f[13], f[14]) / (2 * landmark_distance(f[61], f[291]) + RATIO_EPSILON);
    m.smile_value = (f[0].y + f[17].y) / 2 - (f[61].y + f[291].y) / 2;
    return m;
}

FaceMeasures measure_face(const FaceLandmarks& face, cv::Size image_size) {
    return measure_face(to_measure_units(face, image_size));
}

}  // namespace orvane::vision::face
