/*
 * Wraps the Linux file calls so that callers deal in FileStatus values and errno numbers, not
 * system structs. The status functions share one conversion, and times travel as nanoseconds since
 * the epoch in both directions. A failure can show as an answered errno value, as a -1, null or
 * empty answer with errno left to read, or, in copy_file_and_times, as an IoError.
 */
#include "platform/files.hpp"

#include "failures.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>

#include <cerrno>

namespace orvane::platform {
namespace fs = std::filesystem;

namespace {

// Widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005.
std::int64_t nanoseconds(const timespec& time) { return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; }

FileStatus status_of(const struct stat& status) {
    // The values follow FileStatus's declaration order, so reordering its fields means changing
    // this too. The mask 07777 keeps the permission, set-id and sticky bits and drops the file
    // type.
    return {S_ISREG(status.st_mode), S_ISDIR(status.st_mode), std::int64_t(status.st_size),
            nanoseconds(status.st_mtim), nanoseconds(status.st_atim), nanoseconds(status.st_ctim),
            std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), unsigned(status.st_mode & 07777)};
}

timespec timespec_of(std::int64_t ns) { return {time_t(ns / 1000000000), long(ns % 1000000000)}; }

}  // namespace

const int OPEN_NON_BLOCKING = O_NONBLOCK;

std::string utf8_path(const fs::path& path) { return path.string(); }

std::size_t raise_open_file_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    // A process may raise its soft limit up to the hard one without privileges. If setrlimit still
    // fails, `limit` keeps the old value, and that is the answer.
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised{limit.rlim_max, limit.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return std::size_t(limit.rlim_cur);
}

int open_file(const fs::path& path, int flags, unsigned mode) {
    // Setting O_CLOEXEC within the open leaves no gap in which another thread could start a
    // program that inherits the descriptor.
    return ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
}

std::FILE* create_file_stream(const fs::path& path) { return std::fopen(path.c_str(), "wbx"); }

std::int64_t seek_file(int descriptor, std::int64_t offset, int whence) { return ::lseek(descriptor, offset, whence); }

int sync_file(int descriptor) { return ::fsync(descriptor) == 0 ? 0 : errno; }

std::optional<FileStatus> file_status(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return status_of(status);
}

std::optional<FileStatus> link_status(const fs::path& path) {
    struct stat status {};
    // For a link itself, both `regular` and `directory` come out false.
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return status_of(status);
}

std::optional<FileStatus> descriptor_status(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return std::nullopt;
    return status_of(status);
}

// copy_file gives the copy the source's permission bits and copies through the kernel
// with sendfile; only the times are left to carry over.
void copy_file_and_times(const fs::path& from, const fs::path& to, const FileStatus& source, const fs::path& named_as) {
    std::error_code failure;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, failure);
    if (failure) IoError::raise(failure, named_as);
    // Access time comes first, as utimensat expects. The times are set after the copy because
    // writing the contents renews them.
    const timespec times[2] = {timespec_of(source.accessed_ns), timespec_of(source.modified_ns)};
    if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0)
        IoError::raise(std::error_code(errno, std::generic_category()), named_as);
}

int set_descriptor_times(int descriptor, std::int64_t accessed_ns, std::int64_t modified_ns) {
    const timespec times[2] = {timespec_of(accessed_ns), timespec_of(modified_ns)};
    return ::futimens(descriptor, times) == 0 ? 0 : errno;
}

// Offset 0 with length 0 means the whole file. Pages not yet written to disk are not dropped, so
// the hint works best after sync_file.
void drop_cached_pages(int descriptor) { ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED); }

int sync_folder(const fs::path& folder) {
    // Reading is the only way to open a folder and is enough for fsync; O_DIRECTORY refuses
    // anything else with ENOTDIR.
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return errno;
    // The errno value is taken before close, which could overwrite it.
    int error = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    return error;
}

int sync_file_system(const fs::path& folder) {
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return errno;
    // syncfs accepts a descriptor of anything on the file system, so the folder's own will do.
    int error = ::syncfs(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    return error;
}

int remove_file(const fs::path& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int rename_without_replacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two mean the rename flag is not supported here; other errors, EEXIST among them, are
    // the answer.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: a hard link cannot replace either.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    // Until this unlink both names lead to the same file, and both remain if it fails. Folders
    // cannot be hard-linked, so this way moves files only.
    return ::unlink(from.c_str()) == 0 ? 0 : errno;
}

std::optional<VolumeSpace> volume_space(const fs::path& path) {
    struct statvfs facts {};
    if (::statvfs(path.c_str(), &facts) != 0) return std::nullopt;
    // Both counts are in units of f_frsize: 1000 blocks of 4096 bytes give 4096000. f_bavail
    // leaves out the blocks reserved for root, as f_bfree would not.
    return VolumeSpace{std::uintmax_t(facts.f_blocks) * facts.f_frsize, std::uintmax_t(facts.f_bavail) * facts.f_frsize};
}

int set_permissions(const fs::path& path, unsigned permissions) {
    return ::chmod(path.c_str(), permissions) == 0 ? 0 : errno;
}

}  // namespace orvane::platform
