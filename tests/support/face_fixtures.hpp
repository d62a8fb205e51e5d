#pragma once
// Where the face-engine tests find the model bundle and their photos.
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <string>

namespace orvane::testing {

// The models the build copies beside the program.
inline std::filesystem::path face_model_bundle() {
    return std::filesystem::path(ORVANE_BUILD_DIR) / "models" / "face_landmarker.task";
}

inline std::filesystem::path full_range_detector() {
    return std::filesystem::path(ORVANE_BUILD_DIR) / "models" / "face_detection_full_range.tflite";
}

inline std::filesystem::path face_fixtures_dir() {
    return std::filesystem::path(ORVANE_SOURCE_DIR) / "tests" / "fixtures" / "faces";
}

// A test photo: committed in the fixtures folder, or fetched by set-up into the cache.
inline std::filesystem::path face_photo(const std::string& name) {
    std::filesystem::path committed = face_fixtures_dir() / name;
    if (std::filesystem::exists(committed)) return committed;
    return std::filesystem::path(ORVANE_SOURCE_DIR) / ".cache" / "face-test-photos" / name;
}

// Six copies of the astronaut's face in a 3 x 2 grid (570 x 380, BGR): more faces than
// the landmarker keeps.
inline cv::Mat face_grid() {
    cv::Mat photo = cv::imread(face_photo("astronaut.jpg").string(), cv::IMREAD_COLOR);
    cv::Mat face = photo(cv::Rect(125, 35, 190, 190));
    cv::Mat grid(380, 570, CV_8UC3);
    for (int k = 0; k < 6; ++k) face.copyTo(grid(cv::Rect(190 * (k % 3), 190 * (k / 3), 190, 190)));
    return grid;
}

}  // namespace orvane::testing
