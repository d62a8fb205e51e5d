#include "services/file_copy.hpp"

#include "failures.hpp"
#include "file_replacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvane {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void raise_errno(const fs::path& path) {
    IoError::raise(std::error_code(errno, std::generic_category()), path);
}

// The source is opened first, so that a source that cannot be read is named as such;
// every later failure is the target's, named by its own path, not by the temporary one.
void require_readable(const fs::path& from, struct stat& source) {
    int descriptor = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) raise_errno(from);
    int error = ::fstat(descriptor, &source) == 0 ? 0 : errno;
    ::close(descriptor);
    if (error == 0 && S_ISDIR(source.st_mode)) error = EISDIR;
    if (error == 0 && !S_ISREG(source.st_mode)) error = EINVAL;
    if (error != 0) IoError::raise(std::error_code(error, std::generic_category()), from);
}

// copy_file already gives the copy the source's permission bits (and copies through the
// kernel with sendfile); only the times are left to carry over.
void copy_contents_and_times(const fs::path& from, const fs::path& temporary, const fs::path& to) {
    struct stat source {};
    require_readable(from, source);
    std::error_code failure;
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, failure);
    if (failure) IoError::raise(failure, to);
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (::utimensat(AT_FDCWD, temporary.c_str(), times, 0) != 0) raise_errno(to);
}

}  // namespace

void copy_preserving_metadata(const fs::path& from, const fs::path& to) {
    replace_atomically(to, [&](const fs::path& temporary) { copy_contents_and_times(from, temporary, to); });
}

}  // namespace orvane
