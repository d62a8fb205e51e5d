#pragma once
// Tells when the removable volumes may have changed, without asking the kernel again and
// again: the kernel's mount table wakes a poll when anything is mounted or unmounted, and
// inotify reports the mount folders desktops create and remove under the removable mount
// roots (and a mount table that is a plain file being rewritten). Each such moment moves
// a counter on; a listing of the volumes is then worth reading again.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane {

class VolumeWatch {
public:
    VolumeWatch(std::filesystem::path mounts_file, std::vector<std::filesystem::path> mount_roots);
    ~VolumeWatch();
    VolumeWatch(const VolumeWatch&) = delete;
    VolumeWatch& operator=(const VolumeWatch&) = delete;

    // How many changes were seen so far.
    std::uint64_t changes() const;
    // Waits until more than `seen` changes were seen, at most `patience`; the count then.
    std::uint64_t wait_past(std::uint64_t seen, std::chrono::milliseconds patience) const;

private:
    void run();
    void watch_folder(const std::filesystem::path& folder);
    void take_events();

    std::filesystem::path mounts_file_;
    std::vector<std::filesystem::path> roots_;
    int inotify_ = -1;
    int table_ = -1;
    int wake_ = -1;
    std::map<int, std::filesystem::path> root_watches_;  // inotify's watch -> the mount root
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::uint64_t changes_ = 0;
    std::thread worker_;
};

// The watch of this machine's mount table and removable mount roots, started on first use.
VolumeWatch& machine_volume_watch();

}  // namespace orvane
