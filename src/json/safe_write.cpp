#include "json/safe_write.hpp"

#include "file_replacement.hpp"
#include "json/file_text.hpp"
#include "json/posix_file.hpp"

#include <fcntl.h>

namespace orvane::json {

FileIdentity write_json_holding_lock(const std::filesystem::path& target, const Value& data) {
    detail::FileText text(data);
    std::optional<FileIdentity> written;
    replace_atomically(
        target,
        [&](const std::filesystem::path& temporary) {
            detail::PosixFile file(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0666);
            file.write_all(text.text());
            file.close();
        },
        Flush::None, [&](const std::filesystem::path& temporary) { written = identity_of(temporary); });
    // The rename moves the file's change time on: its identity is taken again, unless
    // another writer has replaced it already, whose file keeps the one it has.
    std::optional<FileIdentity> placed = identity_of(target);
    if (written && placed && placed->device == written->device && placed->inode == written->inode) return *placed;
    return written.value_or(FileIdentity{});
}

}  // namespace orvane::json
