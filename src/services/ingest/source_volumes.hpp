#pragma once
// The removable media this machine has mounted: every mount under the folders desktops
// and tools mount cards at (/media/<user>, /run/media/<user>, /media, /mnt), read afresh
// from the kernel's mount table on each call (services/ingest/volume_watch tells when a
// new reading is worth it).
#include "json/json.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane {

struct SourceVolume {
    std::string label;  // the mount folder's name, which desktops take from the volume label
    std::string path;
    std::string device;
    std::uintmax_t size = 0;
    std::uintmax_t free = 0;
    bool camera_folders = false;  // a DCIM folder, as cameras write

    json::Object to_json() const;
};

inline constexpr const char* MACHINE_MOUNT_TABLE = "/proc/self/mounts";

// The folders desktops and tools mount cards under.
const std::vector<std::filesystem::path>& removable_mount_roots();

// The volumes mounted under `mount_roots` in the mount table `mounts_file`, in the table's order.
std::vector<SourceVolume> removable_volumes(const std::filesystem::path& mounts_file = MACHINE_MOUNT_TABLE,
                                            const std::vector<std::filesystem::path>& mount_roots =
                                                removable_mount_roots());

// The size and free space of any folder, for a source that is a plain folder.
SourceVolume folder_volume(const std::filesystem::path& folder);

}  // namespace orvane
