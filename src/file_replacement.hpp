#pragma once
// The one way this program replaces a file: the new content is written to a temporary
// file beside the target and renamed over it, so a reader finds the old file or the new
// one and never a part, and a failed write leaves the target as it was and removes its
// temporary file. It sits below json/ and services/ because both replace files.
#include <filesystem>
#include <functional>

namespace orvane {

enum class Flush {
    // The rename alone. Project documents, settings, the recent list, copies and
    // thumbnails: a crash may lose the newest version, never the file, and a flush on
    // every photo mark would cost more than the mark (a document of 100,000 photos is
    // written on each one).
    None,
    // The content is on the disk before the rename. The model download: a bundle that
    // took minutes to fetch is checked once and then trusted on every start, so it must
    // not turn out empty after a crash.
    Content,
};

// Creates the target's folder and answers a new temporary name beside the target,
// "<name>.<32 hex digits of a random version 4 UUID>.tmp"; creates no file.
std::filesystem::path temporary_beside(const std::filesystem::path& target);

// Creates the target's folder, lets `write` create and fill the temporary file (named
// "<name>.<32 hex digits>.tmp"; `write` must create it), flushes as asked, calls
// `before_rename` (when given) on the complete file, a check of its content or taking its
// identity, and renames it over `target`. A rename refused for permission is tried again
// a few times (a target held open by another program on Windows gives that). Failures of
// the folder, the flush and the rename raise IoError, named by the target's path; whatever
// `write` or `before_rename` raise passes through. Either way the temporary file is removed.
void replace_atomically(const std::filesystem::path& target,
                        const std::function<void(const std::filesystem::path& temporary)>& write,
                        Flush flush = Flush::None,
                        const std::function<void(const std::filesystem::path& temporary)>& before_rename = {});

}  // namespace orvane
