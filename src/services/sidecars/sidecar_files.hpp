#pragma once
// Where a photo's sidecar lies and its reading and writing. Two naming conventions are in
// use among editors: the photo's base name (IMG_0001.xmp) and its full name
// (IMG_0001.CR2.xmp). A sidecar that exists in either is the photo's sidecar, so that a
// photo never gets a second one.
#include "services/sidecars/sidecar_marks.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace orvane {

enum class SidecarNaming { Base, Full };

// "full" names the full-name convention; anything else the base-name one.
SidecarNaming sidecar_naming(std::string_view setting);

// The name the convention gives the photo's sidecar.
std::filesystem::path sidecar_name(const std::filesystem::path& photo, SidecarNaming naming);

// The sidecar on disk, the `preferred` convention's first (either letter case of the
// extension); nothing when the photo has none.
std::optional<std::filesystem::path> existing_sidecar(const std::filesystem::path& photo, SidecarNaming preferred);

// Merges the marks into the photo's sidecar (made in the `naming` convention when there
// is none) and answers its path. Raises DamagedSidecar for a sidecar that cannot be
// parsed, which is left as it was, and IoError.
std::filesystem::path write_sidecar(const std::filesystem::path& photo, const SidecarMarks& marks, SidecarNaming naming);

// How an export gives a copied photo its sidecar.
struct SidecarCarrying {
    bool write_missing = false;  // a photo without a sidecar gets one from the marks
    SidecarNaming naming = SidecarNaming::Base;
};

// Gives `copy` (a copy of `photo` under a name of its own) the photo's sidecar, copied and
// named after the copy in the sidecar's own convention; without one, writes one from the
// marks when asked to. Raises IoError; a damaged sidecar is copied as it is.
void carry_sidecar(const std::filesystem::path& photo, const std::filesystem::path& copy, const SidecarMarks& marks,
                   const SidecarCarrying& carrying);

// What the photo's sidecar says; nothing when it has none. Raises DamagedSidecar, IoError.
std::optional<SidecarReading> read_sidecar(const std::filesystem::path& photo);

}  // namespace orvane
