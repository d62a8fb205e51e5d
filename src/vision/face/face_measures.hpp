#pragma once
// What one face's landmarks say about its eyes, mouth and expression, and the calls made
// on those measures.
//
// The measures work on pixel distances, so the same face gives the same values whatever
// the shape of the frame around it. The thresholds were set on coordinates relative to a
// 3:2 landscape frame (x a fraction of the width, y of the height), which weighs a
// vertical pixel 1.5 times a horizontal one; the measures keep that weighting, so such a
// frame keeps its values and calls exactly.
#include "vision/face/landmark.hpp"

#include <opencv2/core/types.hpp>

namespace orvane::vision::face {

inline constexpr double EYE_CLOSED_BELOW = 0.17;
inline constexpr double MOUTH_OPEN_ABOVE = 0.14;
inline constexpr double SAD_BELOW = -0.012;

struct FaceMeasures {
    double eye_ratio_1 = 0;  // the eye around points 33 and 133 (on the image's left)
    double eye_ratio_2 = 0;  // the eye around points 362 and 263
    double mouth_ratio = 0;
    // How far the lip centre sits below the mouth corners, in pixels over two thirds of
    // the frame's longer side: positive for a smile.
    double smile_value = 0;

    bool eyes_closed() const { return eye_ratio_1 < EYE_CLOSED_BELOW || eye_ratio_2 < EYE_CLOSED_BELOW; }
    bool mouth_open() const { return mouth_ratio > MOUTH_OPEN_ABOVE; }
    bool sad() const { return smile_value < SAD_BELOW; }
};

// The three-dimensional distance of two landmarks.
double landmark_distance(const Landmark& a, const Landmark& b);

// The landmarks of a face found in an image of `image_size`, in the units the measures
// work in: pixels over the frame's longer side, vertical ones weighed 1.5 times.
FaceLandmarks to_measure_units(const FaceLandmarks& face, cv::Size image_size);

// The measures of a face already in those units.
FaceMeasures measure_face(const FaceLandmarks& face_in_measure_units);

// The measures of a face found in an image of `image_size`.
FaceMeasures measure_face(const FaceLandmarks& face, cv::Size image_size);

}  // namespace orvane::vision::face
