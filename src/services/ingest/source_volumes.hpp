#pragma once
// The removable media this machine has mounted: every mount under the folders desktops
// and tools mount cards at (/media/<user>, /run/media/<user>, /media, /mnt), read afresh
// from the kernel's mount table on each call, so a card put in while Orvane runs is
// listed at once.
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

// The volumes mounted under `mount_roots` in the mount table `mounts_file`, in the table's order.
std::vector<SourceVolume> removable_volumes(const std::filesystem::path& mounts_file = "/proc/self/mounts",
                                            const std::vector<std::filesystem::path>& mount_roots = {
                                                "/media", "/run/media", "/mnt"});

// The size and free space of any folder, for a source that is a plain folder.
SourceVolume folder_volume(const std::filesystem::path& folder);

}  // namespace orvane
