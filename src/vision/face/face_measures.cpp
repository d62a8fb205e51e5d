#include "vision/face/face_measures.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::vision::face {
namespace {

constexpr double RATIO_EPSILON = 1e-6;

// Face-mesh points of the rules: an eye's two upper and lower lid pairs and its two
// corners; the lips' inner middle, outer middle and the mouth's corners; the top of the
// forehead and the chin.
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
constexpr int FOREHEAD = 10;
constexpr int CHIN = 152;

double eye_ratio(const FaceLandmarks& f, const EyePoints& eye) {
    return (landmark_distance(f[eye.top1], f[eye.bottom1]) + landmark_distance(f[eye.top2], f[eye.bottom2])) /
           (2 * landmark_distance(f[eye.corner1], f[eye.corner2]) + RATIO_EPSILON);
}

Landmark midpoint(const Landmark& a, const Landmark& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}

}  // namespace

double landmark_distance(const Landmark& a, const Landmark& b) {
    double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

FaceLandmarks to_pixels(const FaceLandmarks& face, cv::Size image_size) {
    double width = image_size.width, height = image_size.height;
    FaceLandmarks pixels(face.size());
    std::transform(face.begin(), face.end(), pixels.begin(), [&](const Landmark& p) {
        return Landmark{p.x * width, p.y * height, p.z * width};
    });
    return pixels;
}

FaceMeasures measure_face(const FaceLandmarks& f) {
    FaceMeasures m;
    double height = landmark_distance(f[FOREHEAD], f[CHIN]) + RATIO_EPSILON;
    m.eye_ratio_1 = eye_ratio(f, FIRST_EYE);
    m.eye_ratio_2 = eye_ratio(f, SECOND_EYE);
    m.lips_apart = landmark_distance(f[UPPER_LIP], f[LOWER_LIP]) / height;
    m.mouth_ratio = landmark_distance(f[UPPER_LIP], f[LOWER_LIP]) /
                    (2 * landmark_distance(f[MOUTH_CORNER_1], f[MOUTH_CORNER_2]) + RATIO_EPSILON);
    // The face's up-down line in the image, so a tilted head keeps its smile.
    double length = std::hypot(f[CHIN].x - f[FOREHEAD].x, f[CHIN].y - f[FOREHEAD].y) + RATIO_EPSILON;
    double down_x = (f[CHIN].x - f[FOREHEAD].x) / length, down_y = (f[CHIN].y - f[FOREHEAD].y) / length;
    Landmark centre = midpoint(f[UPPER_LIP_TOP], f[LOWER_LIP_BOTTOM]);
    Landmark corners = midpoint(f[MOUTH_CORNER_1], f[MOUTH_CORNER_2]);
    m.smile_value = ((centre.x - corners.x) * down_x + (centre.y - corners.y) * down_y) / height;
    return m;
}

FaceMeasures measure_face(const FaceLandmarks& face, cv::Size image_size) {
    return measure_face(to_pixels(face, image_size));
}

}  // namespace orvane::vision::face
