#pragma once
// Which files are photos, by their names alone, and which of them are camera RAW files;
// and the RAW+JPEG pairs a camera writes side by side.
#include "json/json.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane {

// The "Camera formats" setting: "standard" takes the eight extensions every version has
// taken, "every" (the default) adds each format this build decodes.
enum class CameraFormats { Standard, Every };

inline constexpr std::string_view STANDARD_FORMATS = "standard";
inline constexpr std::string_view EVERY_FORMAT = "every";

// "every" is Every; anything else Standard, so an old or odd setting scans as before.
CameraFormats camera_formats_named(std::string_view name);

// From the last dot on, as written; a name whose only dots lead it has none (".jpg").
std::string_view file_name_extension(std::string_view name);

// The lower-case extensions taken, in the order the new-project dialog lists them.
const std::vector<std::string_view>& photo_extensions(CameraFormats formats);

// Compared with the lower-cased extension.
bool is_photo_file_name(std::string_view name, CameraFormats formats = CameraFormats::Standard);

// Camera RAW files, which go to LibRaw and their embedded previews (whether this build's
// LibRaw reads them or not).
bool is_raw_file_name(std::string_view name);

// Photo files of one format that a scan did not take: `format` as photographers name it
// ("CR3"), and whether "every" format would take them (else this build cannot read them).
struct LeftOutFormat {
    std::string format;
    std::size_t count = 0;
    bool taken_by_every_format = false;
};

// Counts the photo files a scan passes over, format by format.
class LeftOutFiles {
public:
    // Counts `name` when it names a photo of a format `formats` leaves out.
    void consider(std::string_view name, CameraFormats formats);
    // By format name.
    std::vector<LeftOutFormat> formats() const;

private:
    std::map<std::string, std::size_t> counts_;  // lower-case extension -> files
};

// The RAW file -> JPEG file of every pair among `paths` (relative, forward slashes): a RAW
// file and a .jpg or .jpeg of the same folder and base name, compared without letter
// case. A base name with two JPEGs or two RAW files makes no pair (which would be
// ambiguous).
std::map<std::string, std::string> raw_jpeg_pairs(const std::vector<std::string>& paths);

// The other file of the pair `path` belongs to among the keys of `photos`, by the same rule.
// Walks every key: a caller asking for many photos of one document builds a PartnerIndex.
std::optional<std::string> pair_partner(const json::Object& photos, std::string_view path);

// The pairs of one state of a document's photos, found in one walk of its keys, so that
// each lookup after that costs a hash and not a walk (a batch of 1,000 marks on a
// 100,000-photo shoot asks 1,000 times). Build it again once the photos' keys change.
class PartnerIndex {
public:
    explicit PartnerIndex(const json::Object& photos);
    // The other file of `path`'s pair, when it has one.
    std::optional<std::string> partner_of(std::string_view path) const;

private:
    std::unordered_map<std::string, std::string> partners_;  // both ways: RAW -> JPEG and JPEG -> RAW
};

// The keys of a project's `photos` map, in their order.
std::vector<std::string> photo_keys(const json::Object& photos);

}  // namespace orvane
