#include "services/sidecars/sidecar_flush.hpp"

#include "console.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane {

void flush_sidecars(const std::filesystem::path& folder) {
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int failure = descriptor < 0 || ::syncfs(descriptor) != 0 ? errno : 0;
    if (descriptor >= 0) ::close(descriptor);
    if (failure != 0) print_line("Sidecars of " + folder.string() + " not flushed: " + std::strerror(failure));
}

}  // namespace orvane
