#pragma once
// Files through the system's descriptors, with the flags every open of this program wants
// (never inherited by a started program; on Windows binary and by a wide path).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane::platform {

// The path as UTF-8 text, for libraries that take a narrow file name.
std::string utf8_path(const std::filesystem::path& path);

// Added to open_file's flags: a FIFO or device does not hold the opening thread (nothing on
// Windows, where opening never waits).
extern const int OPEN_NON_BLOCKING;

// Raises the soft limit of open files to the hard one (on Windows the C runtime's limit of
// open streams to its most); answers the limit in force, 0 when it cannot be read.
std::size_t raise_open_file_limit();

// open(2) with `flags` and `mode` for a created file; -1 with errno set on failure.
int open_file(const std::filesystem::path& path, int flags, unsigned mode = 0);

// lseek with 64-bit offsets; -1 on failure.
std::int64_t seek_file(int descriptor, std::int64_t offset, int whence);

// Writes what the system holds of the open file through to the disk; 0, or the errno value.
int sync_file(int descriptor);

// A new file at `path` for binary writing (fopen's "wbx": fails when something is there);
// null with errno set on failure.
std::FILE* create_file_stream(const std::filesystem::path& path);

struct FileStatus {
    bool regular = false;
    bool directory = false;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;  // since the epoch
    std::int64_t accessed_ns = 0;
    std::int64_t changed_ns = 0;  // of the file's record (inode change; on Windows its last write)
    std::uint64_t device = 0;  // with `inode`: which file it is, whatever its path
    std::uint64_t inode = 0;
    unsigned permissions = 0;  // the POSIX mode bits; on Windows only the read-only bit shows
};

// The modification time in seconds, as the caches store it.
inline double modified_seconds(const FileStatus& status) {
    return double(status.modified_ns / 1000000000) + double(status.modified_ns % 1000000000) * 1e-9;
}

// What `path` names now, following links; nothing (errno set) when it cannot be examined.
std::optional<FileStatus> file_status(const std::filesystem::path& path);
// The same of the link itself where `path` is one (lstat).
std::optional<FileStatus> link_status(const std::filesystem::path& path);
// The same of an open descriptor.
std::optional<FileStatus> descriptor_status(int descriptor);

// Copies a regular file's contents to `to` (replacing it) with its permissions, through
// the system's own copy; then gives `to` the source's access and modification times.
// Raises IoError named by `named_as` on failure.
void copy_file_and_times(const std::filesystem::path& from, const std::filesystem::path& to,
                         const FileStatus& source, const std::filesystem::path& named_as);

// Gives the open file the access and modification times (since the epoch); 0, or the
// errno value.
int set_descriptor_times(int descriptor, std::int64_t accessed_ns, std::int64_t modified_ns);

// Tells the system the open file's cached pages will not be read again (a hint).
void drop_cached_pages(int descriptor);

// Writes the folder's own entries (names added, removed) through to the disk; 0, or the
// errno value. On Windows the file system's journal keeps them: nothing to do.
int sync_folder(const std::filesystem::path& folder);

// Writes what the system holds of the whole file system under `folder` through to the disk
// (syncfs); 0, or the errno value. On Windows, where flushing a volume needs an
// administrator, nothing is done.
int sync_file_system(const std::filesystem::path& folder);

// Removes the file at `path` (unlink); 0, or the errno value.
int remove_file(const std::filesystem::path& path);

// Renames `from` to `to` only where nothing is at `to`; 0, EEXIST when something is, or
// another errno value.
int rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The size and the room left to an unprivileged user of the volume holding `path`.
struct VolumeSpace {
    std::uintmax_t size = 0;
    std::uintmax_t free = 0;
};
// Nothing (errno set) when the system cannot tell.
std::optional<VolumeSpace> volume_space(const std::filesystem::path& path);

// Gives `path` the permission bits `permissions`; 0, or the errno value.
int set_permissions(const std::filesystem::path& path, unsigned permissions);

}  // namespace orvane::platform
