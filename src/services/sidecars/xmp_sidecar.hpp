#pragma once
// The XMP text of a sidecar, read and merged by Exiv2: the marks go into the properties
// that editors read (xmp:Rating, digiKam:PickLabel, dc:subject, lr:hierarchicalSubject),
// the stars also into a property of Orvane's own namespace (so that a reject, written as
// xmp:Rating -1, does not lose them), other editors' ratings that the sidecar already
// holds follow xmp:Rating, and every other property of the sidecar stays as it was.
#include "failures.hpp"
#include "services/sidecars/sidecar_marks.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// A sidecar whose text is not XMP that Exiv2 can parse, or whose file is not one to read
// (too large, a FIFO, a device); it is never overwritten.
struct DamagedSidecar : InvalidValueError {
    using InvalidValueError::InvalidValueError;
};

// Orvane's albums are the keywords under this root of the hierarchical keywords.
inline constexpr std::string_view ALBUM_KEYWORD_ROOT = "Orvane|";

// The sidecar text with the marks merged into `existing` (empty or blank: a new sidecar).
// Albums the sidecar held before under the Orvane root and no longer has are taken out of
// both keyword lists; other keywords stay. Raises DamagedSidecar.
std::string merged_sidecar(std::string_view existing, const SidecarMarks& marks);

// What a photographer signs every photo of a shoot with: the creator, the copyright
// notice, the credit line, the city and keywords. Empty fields are not written.
struct CaptionFields {
    std::string creator;
    std::string copyright;
    std::string credit;
    std::string city;
    std::vector<std::string> keywords;

    bool empty() const;
};

// The sidecar text with the caption merged into `existing` (empty: a new sidecar): the
// fields replace what the sidecar held in them, the keywords join the ones it holds, and
// every other property stays. Raises DamagedSidecar.
std::string captioned_sidecar(std::string_view existing, const CaptionFields& caption);

// The mark properties of the sidecar text. Raises DamagedSidecar.
SidecarProperties read_sidecar_text(std::string_view text);

}  // namespace orvane
