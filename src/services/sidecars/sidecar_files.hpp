#pragma once
// Where a photo's sidecar lies and its reading and writing. Two naming conventions are in
// use among editors: the photo's base name (IMG_0001.xmp) and its full name
// (IMG_0001.CR2.xmp). A photo has one sidecar: one that exists in either convention (and
// either letter case of ".xmp") is the one read and written, and no other is made; the
// naming only chooses the name of a sidecar that does not exist yet. A base name belongs
// to a photo only when no other photo of its folder shares it, or to the two files of a
// RAW+JPEG pair together.
#include "json/file_identity.hpp"
#include "services/sidecars/sidecar_marks.hpp"
#include "services/sidecars/xmp_sidecar.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

enum class SidecarNaming { Base, Full };

// "full" names the full-name convention; anything else the base-name one.
SidecarNaming sidecar_naming(std::string_view setting);

// The name the convention gives the photo's sidecar.
std::filesystem::path sidecar_name(const std::filesystem::path& photo, SidecarNaming naming);

// A sidecar over this size is taken for damaged and never read whole.
inline constexpr std::size_t MAX_SIDECAR_BYTES = 4 * 1024 * 1024;

// One photo, or the two files of a RAW+JPEG pair, with one set of sidecars.
struct SidecarUnit {
    std::filesystem::path source;       // the shoot folder
    std::vector<std::string> photos;    // relative paths, all in one folder
    bool owns_base_name = true;         // no photo outside the unit shares the base name
};

// The unit's sidecars on disk (links and odd files among them, to be refused when used).
std::vector<std::filesystem::path> existing_sidecars(const SidecarUnit& unit);

// The sidecars a write goes to: the existing ones, else the one (base naming, base name
// owned) or ones (one per photo) the naming makes.
std::vector<std::filesystem::path> sidecar_targets(const SidecarUnit& unit, SidecarNaming naming);

// The existing sidecar changed last; nothing when the unit has none.
std::optional<std::filesystem::path> newest_sidecar(const SidecarUnit& unit);

// The sidecar file's text. A FIFO, a device, a link to one, or a file over
// MAX_SIDECAR_BYTES raises DamagedSidecar without being read; other failures IoError.
std::string read_sidecar_file(const std::filesystem::path& sidecar);

// What the sidecar file's properties are. Raises DamagedSidecar, IoError.
SidecarProperties read_sidecar_properties(const std::filesystem::path& sidecar);

// Merges the marks into the sidecar (created when missing) and answers the identity it was
// written with. Only a folder that exists is written to, and only inside `source`: a path
// that leads elsewhere (a ".." part, a link out of the shoot) raises InvalidValueError.
// A sidecar that is not a regular file or a link to one raises DamagedSidecar; a
// replaced regular file keeps its permission bits, a new one (or one replacing a link)
// takes what a new file of the folder gets.
json::FileIdentity write_sidecar(const std::filesystem::path& source, const std::filesystem::path& sidecar,
                                 const SidecarMarks& marks);

// Merges the caption into the sidecar (created when missing), with the same checks as
// write_sidecar; the photo file itself is never touched.
void write_caption_sidecar(const std::filesystem::path& source, const std::filesystem::path& sidecar,
                           const CaptionFields& caption);

// How an export gives a copied photo its sidecar.
struct SidecarCarrying {
    bool write_missing = false;  // a photo without a sidecar gets one from the marks
    SidecarNaming naming = SidecarNaming::Base;
};

// Gives `copy` (a copy of one of the unit's photos under a name of its own) the unit's
// sidecar, whichever of its files it is named after: copied and named after the copy in
// the sidecar's own convention. Without one, writes one from the marks when asked to.
// Raises IoError; a damaged sidecar is copied as it is.
void carry_sidecar(const SidecarUnit& unit, const std::filesystem::path& copy, const SidecarMarks& marks,
                   const SidecarCarrying& carrying);

}  // namespace orvane
