#include "services/sidecars/sidecar_files.hpp"

#include "failures.hpp"
#include "file_replacement.hpp"
#include "json/posix_file.hpp"
#include "platform/files.hpp"
#include "services/file_copy.hpp"
#include "services/sidecars/xmp_sidecar.hpp"

#include <fcntl.h>

#include <array>
#include <cerrno>

namespace orvane {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 2> EXTENSIONS = {".xmp", ".XMP"};

fs::path named(const fs::path& photo, SidecarNaming naming, std::string_view extension) {
    fs::path name = naming == SidecarNaming::Full ? photo : fs::path(photo).replace_extension();
    name += extension;
    return name;
}

bool is_file(const fs::path& path) {
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

// Replaces the sidecar whole; one that exists keeps its permission bits.
void replace_sidecar(const fs::path& sidecar, const std::string& text) {
    replace_atomically(sidecar, [&](const fs::path& temporary) {
        json::detail::PosixFile file(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        file.write_all(text);
        file.close();
        std::optional<platform::FileStatus> existing = platform::file_status(sidecar);
        if (int error = existing ? platform::set_permissions(temporary, existing->permissions) : 0)
            IoError::raise(std::error_code(error, std::generic_category()), sidecar);
    });
}

// The codec's text with the sidecar named, so the person knows which file to look at.
template <class Step>
auto naming_the_sidecar(const fs::path& sidecar, Step&& step) {
    try {
        return step();
    } catch (const DamagedSidecar&) {
        throw DamagedSidecar("The sidecar " + sidecar.string() + " is not readable XMP; it was left as it was.");
    }
}

}  // namespace

SidecarNaming sidecar_naming(std::string_view setting) {
    return setting == "full" ? SidecarNaming::Full : SidecarNaming::Base;
}

fs::path sidecar_name(const fs::path& photo, SidecarNaming naming) { return named(photo, naming, EXTENSIONS[0]); }

std::optional<fs::path> existing_sidecar(const fs::path& photo, SidecarNaming preferred) {
    SidecarNaming other = preferred == SidecarNaming::Full ? SidecarNaming::Base : SidecarNaming::Full;
    for (SidecarNaming naming : {preferred, other}) {
        for (std::string_view extension : EXTENSIONS) {
            fs::path candidate = named(photo, naming, extension);
            if (is_file(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

fs::path write_sidecar(const fs::path& photo, const SidecarMarks& marks, SidecarNaming naming) {
    std::optional<fs::path> existing = existing_sidecar(photo, naming);
    fs::path target = existing.value_or(sidecar_name(photo, naming));
    std::string text = existing ? json::read_file(target) : std::string();
    replace_sidecar(target, naming_the_sidecar(target, [&] { return merged_sidecar(text, marks); }));
    return target;
}

void carry_sidecar(const fs::path& photo, const fs::path& copy, const SidecarMarks& marks,
                   const SidecarCarrying& carrying) {
    std::optional<fs::path> sidecar = existing_sidecar(photo, carrying.naming);
    if (!sidecar) {
        if (carrying.write_missing) write_sidecar(copy, marks, carrying.naming);
        return;
    }
    std::string extension = sidecar->extension().string();
    bool full = sidecar->filename() == named(photo, SidecarNaming::Full, extension).filename();
    copy_preserving_metadata(*sidecar, named(copy, full ? SidecarNaming::Full : SidecarNaming::Base, extension));
}

std::optional<SidecarReading> read_sidecar(const fs::path& photo) {
    // The full name belongs to this photo alone; the base name may be shared by a RAW and
    // its JPEG.
    std::optional<fs::path> existing = existing_sidecar(photo, SidecarNaming::Full);
    if (!existing) return std::nullopt;
    std::string text = json::read_file(*existing);
    return naming_the_sidecar(*existing, [&] { return read_sidecar_text(text); });
}

}  // namespace orvane
