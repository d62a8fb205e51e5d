#pragma once
// Sidecars are renamed into place without a flush of each file: ten thousand fsyncs cost
// ten times the writing, and a flush after each mark's sidecar would also push the project
// document just written (40 MB for 100,000 photos) to the disk at every mark. The file
// system holding the shoot is flushed once at the end of a write of every photo and before
// the program ends, on the writer's thread, never on the path of a request.
#include <filesystem>

namespace orvane {

// syncfs(2) of the file system holding `folder`; a failure is logged, not raised.
void flush_sidecars(const std::filesystem::path& folder);

}  // namespace orvane
