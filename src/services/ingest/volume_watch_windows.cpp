// The Windows form of the volume watch. The removable volumes are read from a mount table,
// which Windows has not, so none is listed there and no change is ever seen: a caller
// waiting for one waits out its patience, as on a machine where nothing is plugged in.
#include "services/ingest/volume_watch.hpp"

namespace orvane {
namespace fs = std::filesystem;

VolumeWatch::VolumeWatch(fs::path mounts_file, std::vector<fs::path> mount_roots)
    : mounts_file_(std::move(mounts_file)), roots_(std::move(mount_roots)) {}

VolumeWatch::~VolumeWatch() = default;

}  // namespace orvane
