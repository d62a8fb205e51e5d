/*
 * Gives the program POSIX-like file operations on top of Win32 and the C runtime. Win32 errors are
 * translated to errno values, which functions either leave in errno beside an empty result, return
 * directly with 0 for success, or raise as IoError. Paths and descriptors both lead to a Win32
 * handle, from which one shared routine fills FileStatus. Times cross this boundary as nanoseconds
 * since 1970 and are converted to FILETIME steps and back.
 */
#include "platform/files.hpp"

#include "failures.hpp"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

namespace orvane::platform {
namespace fs = std::filesystem;

namespace {

// 100-nanosecond steps since 1601, and nanoseconds since 1970.
constexpr std::int64_t EPOCH_STEPS = 116444736000000000LL;

// A FILETIME is two 32-bit halves: high 1 and low 5 make 4294967301 steps. One step past the epoch
// constant gives 100 ns.
std::int64_t nanoseconds(const FILETIME& time) {
    std::int64_t steps = (std::int64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (steps - EPOCH_STEPS) * 100;
}

// The inverse of nanoseconds(), to the precision of a step: 250 ns is stored as 2 steps and reads
// back as 200.
FILETIME file_time(std::int64_t ns) {
    std::uint64_t steps = std::uint64_t(ns / 100 + EPOCH_STEPS);
    return FILETIME{DWORD(steps & 0xffffffff), DWORD(steps >> 32)};
}

// Folds Win32 errors into the few errno values told apart here; whatever is not listed becomes
// EIO.
int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    default:
        return EIO;
    }
}

// Leaves the handle open for its owner to close. On failure errno is set and the result is empty.
std::optional<FileStatus> status_of_handle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        errno = errno_of(GetLastError());
        return std::nullopt;
    }
    FileStatus status;
    status.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.regular = !status.directory && (information.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0 &&
                     GetFileType(handle) == FILE_TYPE_DISK;
    status.size = (std::int64_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    status.modified_ns = nanoseconds(information.ftLastWriteTime);
    status.accessed_ns = nanoseconds(information.ftLastAccessTime);
    // Filled from the last write time, so a change of attributes alone does not show here.
    status.changed_ns = status.modified_ns;
    status.device = information.dwVolumeSerialNumber;
    // The file index is unique only within a volume, so a file is identified by `device` and
    // `inode` together; hard links to one file share both.
    status.inode = (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    bool read_only = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    status.permissions = read_only ? 0444 : 0666;
    return status;
}

}  // namespace

// Zero adds nothing when combined with other open flags.
const int OPEN_NON_BLOCKING = 0;

std::string utf8_path(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Windows has no limit of handles to raise; the C runtime's streams have one, 8,192 at most.
std::size_t raise_open_file_limit() {
    _setmaxstdio(8192);
    // Reads the limit back, so the answer is the one in force even if raising it was refused.
    return std::size_t(_getmaxstdio());
}

// A folder opened as a file is refused with "access denied" on Windows; it is told as a
// folder, as on POSIX systems.

int open_file(const fs::path& path, int flags, unsigned mode) {
    int permissions = (mode & 0200) ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
    // Without _O_BINARY the runtime would translate line ends and take Ctrl+Z as the end of a text
    // file; _O_NOINHERIT keeps the descriptor from child processes.
    int descriptor = ::_wopen(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, permissions);
    if (descriptor < 0 && errno == EACCES) {
        std::error_code ignored;
        if (fs::is_directory(path, ignored)) errno = EISDIR;
    }
    return descriptor;
}

std::FILE* create_file_stream(const fs::path& path) {
    // O_EXCL makes an existing file an error, so nothing is overwritten.
    int descriptor = open_file(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (descriptor < 0) return nullptr;
    std::FILE* stream = ::_fdopen(descriptor, "wb");
    // Once _fdopen succeeds the stream owns the descriptor and fclose closes it; only on failure
    // is it closed here.
    if (!stream) ::_close(descriptor);
    return stream;
}

std::int64_t seek_file(int descriptor, std::int64_t offset, int whence) { return ::_lseeki64(descriptor, offset, whence); }

int sync_file(int descriptor) { return ::_commit(descriptor) == 0 ? 0 : errno; }

// Opened for its attributes only, sharing everything, so another program's open file is
// examined all the same; folders open with the backup flag.
std::optional<FileStatus> status_at(const fs::path& path, DWORD flags) {
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return std::nullopt;
    }
    std::optional<FileStatus> status = status_of_handle(handle);
    CloseHandle(handle);
    return status;
}

std::optional<FileStatus> file_status(const fs::path& path) { return status_at(path, 0); }

// The flag opens a symbolic link itself instead of its target.
std::optional<FileStatus> link_status(const fs::path& path) { return status_at(path, FILE_FLAG_OPEN_REPARSE_POINT); }

std::optional<FileStatus> descriptor_status(int descriptor) {
    // The handle still belongs to the descriptor and must not be closed here.
    auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return std::nullopt;
    }
    return status_of_handle(handle);
}

// CopyFileEx copies the contents, the attributes and the modification time; the access
// time is set after it, as the copy's own reading may have changed it.
void copy_file_and_times(const fs::path& from, const fs::path& to, const FileStatus& source, const fs::path& named_as) {
    // The last argument carries no flag against replacing, so an existing `to` is overwritten.
    if (!CopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, nullptr, 0))
        IoError::raise(std::error_code(errno_of(GetLastError()), std::generic_category()), named_as);
    HANDLE handle = CreateFileW(to.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME accessed = file_time(source.accessed_ns), modified = file_time(source.modified_ns);
    bool set = handle != INVALID_HANDLE_VALUE && SetFileTime(handle, nullptr, &accessed, &modified);
    // Taken before CloseHandle, which could replace the last error.
    DWORD error = set ? 0 : GetLastError();
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!set) IoError::raise(std::error_code(errno_of(error), std::generic_category()), named_as);
}

// Returns 0 or an errno value; the null creation time leaves that one unchanged.
int set_descriptor_times(int descriptor, std::int64_t accessed_ns, std::int64_t modified_ns) {
    HANDLE handle = HANDLE(::_get_osfhandle(descriptor));
    FILETIME accessed = file_time(accessed_ns), modified = file_time(modified_ns);
    if (handle == INVALID_HANDLE_VALUE) return EBADF;
    return SetFileTime(handle, nullptr, &accessed, &modified) ? 0 : errno_of(GetLastError());
}

// Windows takes no such hint for a file already open.
void drop_cached_pages(int) {}

// Does nothing and reports success, as does sync_file_system, so callers need no Windows case.
int sync_folder(const fs::path&) { return 0; }

int sync_file_system(const fs::path&) { return 0; }

int remove_file(const fs::path& path) { return ::_wunlink(path.c_str()) == 0 ? 0 : errno; }

int rename_without_replacing(const fs::path& from, const fs::path& to) {
    // Without the replace flag an existing target makes the move fail, and without the copy flag
    // so does a target on another volume. Write-through holds the return until the move has
    // reached the disk.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
    DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : errno_of(error);
}

std::optional<VolumeSpace> volume_space(const fs::path& path) {
    ULARGE_INTEGER free{}, size{};
    // The free figure is what the calling user may use, which a quota can make smaller than the
    // volume's free space.
    if (!GetDiskFreeSpaceExW(path.c_str(), &free, &size, nullptr)) {
        errno = errno_of(GetLastError());
        return std::nullopt;
    }
    return VolumeSpace{std::uintmax_t(size.QuadPart), std::uintmax_t(free.QuadPart)};
}

int set_permissions(const fs::path& path, unsigned permissions) {
    // Only the owner's write bit counts: 0644 gives a writable file, 0444 and 0455 a read-only
    // one.
    int mode = (permissions & 0200) ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
    return ::_wchmod(path.c_str(), mode) == 0 ? 0 : errno;
}

}  // namespace orvane::platform
