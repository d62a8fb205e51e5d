#pragma once
// Files are written under a temporary name beside their target and renamed into place. A
// write cut short (the program killed, the machine off) leaves its temporary file behind,
// and nothing else ever removes it: a thumbnail cache gathers megabytes of them.
#include <chrono>
#include <filesystem>

namespace orvane {

// A temporary name of this program's own writers: "<name>.<32 hex digits>.tmp" (every
// replacement, see file_replacement.hpp), or the names earlier versions gave thumbnails
// ("<name>.<16 hex digits>.part") and the model download ("<name>.part-<6 characters>").
bool is_interrupted_write_name(const std::string& name);

// Removes, anywhere below `folder`, the regular files with such names that were last
// changed longer ago than `age` (younger ones may belong to a write still running).
// Folders that cannot be read are passed over; answers the number removed.
std::size_t remove_interrupted_writes(const std::filesystem::path& folder,
                                      std::chrono::seconds age = std::chrono::minutes(1));

}  // namespace orvane
