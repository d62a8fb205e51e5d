#pragma once
// What one face's landmarks say about its eyes, mouth and expression, and the calls made
// on those measures.
//
// Every measure is taken in the image's pixels (a vertical pixel weighs what a horizontal
// one does) and, where it is a length, against the face's own height (forehead to chin),
// so the same face gives the same values whatever the size and the shape of the frame
// around it. The thresholds were set on the labelled faces of tests/fixtures/faces.
#include "vision/face/landmark.hpp"

#include <opencv2/core/types.hpp>

namespace orvane::vision::face {

inline constexpr double EYE_CLOSED_BELOW = 0.16;
// The jaw is open when the lips' gap is more than this share of twice the mouth's width
// (a smile shows teeth between parted lips, but it widens the mouth as much) and more
// than the second share of the face's height (a small, pursed mouth is not open).
inline constexpr double MOUTH_OPEN_ABOVE = 0.16;
inline constexpr double LIPS_APART_ABOVE = 0.09;
inline constexpr double SAD_BELOW = -0.012;
// A smile the eye sees: the lip centre this far under the corners.
inline constexpr double SMILING_ABOVE = 0.025;

struct FaceMeasures {
    double eye_ratio_1 = 0;  // the eye around points 33 and 133 (on the image's left)
    double eye_ratio_2 = 0;  // the eye around points 362 and 263
    // The inner lips' distance over the face's height, and over twice the mouth's width.
    double lips_apart = 0;
    double mouth_ratio = 0;
    // How far the lip centre sits below the mouth corners along the face's own up-down
    // line, over the face's height: positive for a smile.
    double smile_value = 0;

    bool eyes_closed() const { return eye_ratio_1 < EYE_CLOSED_BELOW || eye_ratio_2 < EYE_CLOSED_BELOW; }
    bool mouth_open() const { return mouth_ratio > MOUTH_OPEN_ABOVE && lips_apart > LIPS_APART_ABOVE; }
    bool sad() const { return smile_value < SAD_BELOW; }
    bool smiling() const { return smile_value > SMILING_ABOVE; }
};

// The three-dimensional distance of two landmarks.
double landmark_distance(const Landmark& a, const Landmark& b);

// The landmarks of a face found in an image of `image_size`, in that image's pixels (z
// on the scale of x).
FaceLandmarks to_pixels(const FaceLandmarks& face, cv::Size image_size);

// The measures of a face already in pixels.
FaceMeasures measure_face(const FaceLandmarks& face_in_pixels);

// The measures of a face found in an image of `image_size`.
FaceMeasures measure_face(const FaceLandmarks& face, cv::Size image_size);

}  // namespace orvane::vision::face
