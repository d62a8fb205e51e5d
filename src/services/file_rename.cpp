#include "services/file_rename.hpp"

#include "failures.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace orvane {

namespace {

[[noreturn]] void raise_errno(const std::filesystem::path& path) {
    IoError::raise(std::error_code(errno, std::generic_category()), path);
}

}  // namespace

bool rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) raise_errno(to);
    // A file system without the no-replace rename: a hard link cannot replace either.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        raise_errno(to);
    }
    if (::unlink(from.c_str()) != 0) raise_errno(from);
    return true;
}

}  // namespace orvane
