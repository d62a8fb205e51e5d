#pragma once
// Sidecars are renamed into place without a flush of each file (ten thousand fsyncs cost
// ten times the writing). After each turn of the writer, one flush of the file system that
// holds the shoot puts the turn's sidecars and their renames on the disk together, on the
// writer's thread, never on the path of a request.
#include <filesystem>

namespace orvane {

// syncfs(2) of the file system holding `folder`; a failure is logged, not raised.
void flush_sidecars(const std::filesystem::path& folder);

}  // namespace orvane
