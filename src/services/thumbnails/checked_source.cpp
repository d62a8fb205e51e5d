#include "services/thumbnails/checked_source.hpp"

#include "failures.hpp"
#include "platform/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace orvane {
namespace fs = std::filesystem;

CheckedSource::CheckedSource(const fs::path& source)
    : source_(source), descriptor_(platform::open_file(source, O_RDONLY | platform::OPEN_NON_BLOCKING)) {
    std::string shown = fs::path(source).make_preferred().string();
    if (descriptor_ < 0 && (errno == ENOENT || errno == ENOTDIR))
        throw NotFoundError("Source image '" + shown + "' not found.");
    if (descriptor_ < 0 && errno != ENXIO && errno != EISDIR) IoError::raise(std::error_code(errno, std::generic_category()), source);
    // Devices, pipes, sockets and folders are never read: /dev/zero or a pipe would be
    // read for ever.
    auto status = descriptor_ < 0 ? std::nullopt : platform::descriptor_status(descriptor_);
    if (!status || !status->regular) {
        if (descriptor_ >= 0) ::close(descriptor_);
        throw InvalidValueError("'" + shown + "' is not a regular file.");
    }
#ifdef __linux__
    path_ = "/proc/self/fd/" + std::to_string(descriptor_);
#else
    path_ = source;  // no name of a descriptor: the check on the open file stands alone
#endif
}

CheckedSource::~CheckedSource() { ::close(descriptor_); }

}  // namespace orvane
