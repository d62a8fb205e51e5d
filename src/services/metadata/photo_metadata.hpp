#pragma once
// What a photo file says about its shot: when, with which camera body and lens, and the
// exposure. Read with Exiv2; RAW files Exiv2 cannot read go to LibRaw.
#include "json/json.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

struct PhotoMetadata {
    std::optional<std::string> capture_time;  // ISO 8601, see CaptureTime
    std::optional<double> capture_seconds;
    std::string make;
    std::string model;
    std::string serial;  // the body's serial number, when the camera writes one
    std::string lens;
    std::optional<double> focal_length;   // millimetres
    std::optional<double> aperture;       // f-number
    std::optional<double> exposure_time;  // seconds
    std::optional<long long> iso;

    // One camera body: make, model and serial number together; "" when none is known.
    std::string body() const;

    // {"capture_time", "capture_seconds", "make", "model", "serial", "lens", "focal_length",
    //  "aperture", "exposure_time", "iso"}, null for what is unknown.
    json::Object to_json() const;
    // The inverse of to_json; members missing or of another kind are unknown.
    static PhotoMetadata from_json(const json::Object& object);
};

// Whatever the file holds; a file no reader understands has no metadata (never a failure).
PhotoMetadata read_photo_metadata(const std::filesystem::path& file);

}  // namespace orvane
