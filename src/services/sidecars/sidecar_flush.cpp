/*
 * Flushes the file system holding the folder and turns a returned error number into a printed
 * line.
 */
#include "services/sidecars/sidecar_flush.hpp"

#include "console.hpp"
#include "platform/files.hpp"

#include <cstring>

namespace orvane {

void flush_sidecars(const std::filesystem::path& folder) {
    int failure = platform::sync_file_system(folder);
    if (failure != 0) print_line("Sidecars of " + folder.string() + " not flushed: " + std::strerror(failure));
}

}  // namespace orvane
