/*
 * Turns a mount table into a list of volumes. Each line gives a device and a mount point; the
 * mount point is unescaped, kept only when it lies below one of the given roots, and handed to
 * folder_volume, which reads the figures from the folder itself. The device is filled in
 * afterwards, as folder_volume leaves it empty. Nothing but the fixed list of roots is kept
 * between calls, and a table that cannot be opened gives an empty list.
 */
#include "services/ingest/source_volumes.hpp"

#include "failures.hpp"
#include "platform/files.hpp"

#include <fstream>
#include <sstream>

namespace orvane {
namespace fs = std::filesystem;

namespace {

// The mount table writes spaces and other odd characters of a path as octal escapes.
std::string unescaped(const std::string& field) {
    std::string out;
    for (std::size_t at = 0; at < field.size(); ++at) {
        // "EOS\040CARD" becomes "EOS CARD", since octal 040 is 32, a space. A backslash without
        // three octal digits after it is copied as it stands.
        if (field[at] == '\\' && at + 3 < field.size()) {
            std::string digits = field.substr(at + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                at += 3;
                continue;
            }
        }
        out += field[at];
    }
    return out;
}

// Compares whole path components, so "/media2/card" is not under "/media". The root itself does
// not count as being under itself.
bool under(const fs::path& path, const fs::path& root) {
    auto [end, ignored] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return end == root.end() && path != root;
}

}  // namespace

json::Object SourceVolume::to_json() const {
    return json::Object{{"label", label},
                        {"path", path},
                        {"device", device},
                        {"size", static_cast<std::int64_t>(size)},
                        {"free", static_cast<std::int64_t>(free)},
                        {"camera_folders", camera_folders}};
}

const std::vector<fs::path>& removable_mount_roots() {
    static const std::vector<fs::path> roots = {"/media", "/run/media", "/mnt"};
    return roots;
}

SourceVolume folder_volume(const fs::path& folder) {
    std::error_code failure;
    // With an error code a failed lookup answers false instead of throwing, so it ends in the
    // NotFoundError that removable_volumes catches to skip one mount and go on with the rest.
    if (!fs::is_directory(folder, failure))
        throw NotFoundError("The source folder '" + folder.string() + "' does not exist or is not a folder.");
    SourceVolume volume;
    volume.label = folder.filename().string();
    volume.path = folder.generic_string();
    // Size and free space stay 0 when they cannot be had; the volume is still returned.
    if (auto space = platform::volume_space(folder)) {
        volume.size = space->size;
        volume.free = space->free;
    }
    volume.camera_folders = fs::is_directory(folder / "DCIM", failure);
    return volume;
}

std::vector<SourceVolume> removable_volumes(const fs::path& mounts_file, const std::vector<fs::path>& mount_roots) {
    std::vector<SourceVolume> volumes;
    std::ifstream table(mounts_file);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device, mount_point;
        if (!(fields >> device >> mount_point)) continue;
        fs::path path(unescaped(mount_point));
        bool removable = false;
        for (const fs::path& root : mount_roots) removable = removable || under(path, root);
        if (!removable) continue;
        try {
            SourceVolume volume = folder_volume(path);
            volume.device = unescaped(device);
            volumes.push_back(std::move(volume));
        } catch (const NotFoundError&) {
            // Unmounted between the table and the look.
        }
    }
    return volumes;
}

}  // namespace orvane
