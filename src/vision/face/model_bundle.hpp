#pragma once
// The face-landmarker model bundle: a zip holding the face detector and the face
// landmark model under the member names of the published bundle.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace orvane::vision::face {

inline constexpr const char* DETECTOR_MEMBER = "face_detector.tflite";
inline constexpr const char* LANDMARKS_MEMBER = "face_landmarks_detector.tflite";

struct ModelBundle {
    std::vector<std::uint8_t> detector;
    std::vector<std::uint8_t> landmarks;
};

// Reads both members. A missing file raises NotFoundError; a file that is not a zip,
// or lacks a member, raises InvalidValueError.
ModelBundle read_model_bundle(const std::filesystem::path& path);

// The bytes of a single model file; raises NotFoundError when it is missing, IoError
// when it cannot be read, InvalidValueError when it is larger than any model of ours.
std::vector<std::uint8_t> read_model_file(const std::filesystem::path& path);

}  // namespace orvane::vision::face
