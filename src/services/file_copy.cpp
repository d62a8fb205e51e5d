#include "services/file_copy.hpp"

#include "failures.hpp"
#include "file_replacement.hpp"
#include "platform/files.hpp"

#include <fcntl.h>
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
platform::FileStatus require_readable(const fs::path& from) {
    int descriptor = platform::open_file(from, O_RDONLY);
    if (descriptor < 0) raise_errno(from);
    std::optional<platform::FileStatus> source = platform::descriptor_status(descriptor);
    int error = source ? 0 : errno;
    ::close(descriptor);
    if (error == 0 && source->directory) error = EISDIR;
    if (error == 0 && !source->regular) error = EINVAL;
    if (error != 0) IoError::raise(std::error_code(error, std::generic_category()), from);
    return *source;
}

void copy_contents_and_times(const fs::path& from, const fs::path& temporary, const fs::path& to) {
    platform::copy_file_and_times(from, temporary, require_readable(from), to);
}

}  // namespace

void copy_preserving_metadata(const fs::path& from, const fs::path& to) {
    replace_atomically(to, [&](const fs::path& temporary) { copy_contents_and_times(from, temporary, to); });
}

}  // namespace orvane
