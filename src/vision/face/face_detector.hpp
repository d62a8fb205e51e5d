#pragma once
// The face detectors: the whole image letterboxed into the network's square input,
// boxes decoded from SSD anchors, merged by weighted non-max suppression, and mapped
// back to normalised image coordinates. The short-range detector (128 x 128) sees faces
// near the camera; the full-range one (192 x 192) also sees small, distant faces.
#include "vision/face/image_crop.hpp"
#include "vision/face/tflite_net.hpp"

#include <array>
#include <vector>

namespace orvane::vision::face {

struct Detection {
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    float score = 0;
    // Subject's right eye, left eye, nose tip, mouth centre, right and left ear tragion.
    std::array<cv::Point2f, 6> keypoints;
};

struct Anchor {
    float x;
    float y;
};

// What tells the detectors apart: their anchor grids and the score a face needs.
struct DetectorLayout {
    const char* name;
    std::vector<int> strides;  // one per anchor layer
    int anchors_per_layer;     // in each cell of the layer's grid
    float min_score;
};

const DetectorLayout& short_range_layout();
const DetectorLayout& full_range_layout();

// The detector's anchors: cell centres of one grid per distinct stride, with
// `anchors_per_layer` anchors per layer of that stride, all of unit size.
std::vector<Anchor> face_anchors(int input_size, const std::vector<int>& strides, int anchors_per_layer = 2);

// Boxes and keypoints from the raw outputs (per anchor: x, y, w, h then 6 keypoint
// pairs, in input pixels) with a score of at least `min_score`.
std::vector<Detection> decode_detections(const float* boxes, const float* logits, const std::vector<Anchor>& anchors,
                                         int input_size, float min_score);

// How much two boxes overlap: their intersection over their union.
float intersection_over_union(const Detection& a, const Detection& b);

// Weighted non-max suppression: each highest-scoring box absorbs every remaining box
// that overlaps it by more than `threshold` (intersection over union), averaged by
// score; the merged box keeps the top score.
std::vector<Detection> weighted_non_max_suppression(std::vector<Detection> detections, float threshold);

// The faces of two detectors as one list: every face of `first`, then each face of
// `second`, best first, that overlaps none of those kept by more than `threshold`.
std::vector<Detection> merge_detections(std::vector<Detection> first, std::vector<Detection> second,
                                        float threshold);

class FaceDetector {
public:
    // Raises InvalidValueError when the model's input and outputs do not fit `layout`.
    FaceDetector(const TfliteModel& model, const DetectorLayout& layout);

    // Faces in `image` (CV_32FC3, RGB, 0 to 255), best first, in normalised coordinates.
    std::vector<Detection> detect(const cv::Mat& image);

private:
    TfliteNet net_;
    int input_size_;
    float min_score_;
    std::vector<Anchor> anchors_;
    std::size_t boxes_output_ = 0;
    std::size_t scores_output_ = 1;
};

}  // namespace orvane::vision::face
