// The volume watch through the kernel: a poll on its mount table and inotify.
#include "services/ingest/volume_watch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace orvane {
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t FOLDER_EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
constexpr std::uint32_t TABLE_EVENTS = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR;

}  // namespace

VolumeWatch::VolumeWatch(fs::path mounts_file, std::vector<fs::path> mount_roots)
    : mounts_file_(std::move(mounts_file)), roots_(std::move(mount_roots)) {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The kernel's table wakes a poll for "priority" data on every mount and unmount; a
    // plain file never does, and is watched through its folder instead.
    table_ = ::open(mounts_file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (inotify_ >= 0) {
        ::inotify_add_watch(inotify_, mounts_file_.parent_path().c_str(), TABLE_EVENTS);
        for (const fs::path& root : roots_) {
            watch_folder(root);
            std::error_code failure;
            // Desktops mount under a folder per user (/media/<user>): those are watched too.
            for (const auto& entry : fs::directory_iterator(root, failure))
                if (entry.is_directory(failure)) watch_folder(entry.path());
        }
    }
    worker_ = std::thread([this] { run(); });
}

VolumeWatch::~VolumeWatch() {
    std::uint64_t one = 1;
    if (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0) {
        // Nothing else can end the thread; it ends with the process.
    }
    if (worker_.joinable()) worker_.join();
    for (int fd : {inotify_, table_, wake_})
        if (fd >= 0) ::close(fd);
}

void VolumeWatch::watch_folder(const fs::path& folder) {
    int watch = ::inotify_add_watch(inotify_, folder.c_str(), FOLDER_EVENTS);
    if (watch >= 0 && std::ranges::find(roots_, folder) != roots_.end()) root_watches_[watch] = folder;
}

void VolumeWatch::run() {
    for (;;) {
        std::array<pollfd, 3> waits{{{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}, {table_, POLLPRI, 0}}};
        if (::poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waits[0].revents) return;
        if (waits[1].revents & POLLIN) take_events();
        if (waits[1].revents || (waits[2].revents & (POLLPRI | POLLERR))) {
            std::lock_guard guard(lock_);
            ++changes_;
            changed_.notify_all();
        }
    }
}

// Reads what inotify reported; a folder made directly in a mount root is watched too.
void VolumeWatch::take_events() {
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
        ssize_t length = ::read(inotify_, buffer.data(), buffer.size());
        if (length <= 0) return;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (!(event->mask & (IN_CREATE | IN_MOVED_TO)) || !(event->mask & IN_ISDIR) || event->len == 0) continue;
            auto root = root_watches_.find(event->wd);
            if (root != root_watches_.end()) watch_folder(root->second / event->name);
        }
    }
}

}  // namespace orvane
