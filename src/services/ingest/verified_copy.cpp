/*
 * Provides the steps of a checked copy, to be called in order: read the source into memory with
 * its digest, write and check it under a temporary name, then rename it to its target. SourceBytes
 * carries the content from the first step to the second, so one read can serve several writes.
 * System call failures leave as exceptions through raise_errno, and descriptors are closed by
 * their owner's destructor on the way.
 */
#include "services/ingest/verified_copy.hpp"

#include "failures.hpp"
#include "platform/files.hpp"
#include "services/file_rename.hpp"
#include "services/ingest/content_hash.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orvane {
namespace fs = std::filesystem;

namespace {

// The default argument is evaluated at the call, so call this before anything else can change
// errno. The platform calls that return their error pass it in explicitly.
[[noreturn]] void raise_errno(const fs::path& path, int error = errno) {
    IoError::raise(std::error_code(error, std::generic_category()), path);
}

// Closes the descriptor on every way out.
class Descriptor {
public:
    Descriptor(int descriptor, const fs::path& path) : descriptor_(descriptor) {
        // Throwing from the constructor means the destructor does not run, so a negative
        // descriptor is never closed.
        if (descriptor_ < 0) raise_errno(path);
    }
    ~Descriptor() { ::close(descriptor_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

void read_all(int descriptor, std::vector<std::byte>& bytes, const fs::path& file) {
    std::size_t filled = 0;
    for (;;) {
        // There is room before every read, so a result of 0 can only mean the end of the file.
        // Starting empty, 3 MiB of content takes the buffer through 1, 2 and 4 MiB, and the last
        // resize cuts it to 3.
        if (filled == bytes.size()) bytes.resize(bytes.empty() ? 1 << 20 : bytes.size() * 2);
        ssize_t got = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) raise_errno(file);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
}

void write_all(int descriptor, const std::vector<std::byte>& bytes, const fs::path& file) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t put = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) raise_errno(file);
        // A write may take only part of the bytes; the next one goes on from there.
        written += static_cast<std::size_t>(put);
    }
}

void write_flushed(const SourceBytes& source, const fs::path& temporary) {
    Descriptor out(platform::open_file(temporary, O_WRONLY | O_CREAT | O_EXCL, 0644), temporary);
    write_all(out.get(), source.bytes, temporary);
    // Set after the last write, which would otherwise move the modification time again, and before
    // the sync, so that the flush follows both.
    if (int error = platform::set_descriptor_times(out.get(), source.accessed_ns, source.modified_ns))
        raise_errno(temporary, error);
    if (int error = platform::sync_file(out.get())) raise_errno(temporary, error);
}

void flush_folder(const fs::path& folder) {
    if (int error = platform::sync_folder(folder)) raise_errno(folder, error);
}

}  // namespace

SourceBytes read_source(const fs::path& file) {
    Descriptor in(platform::open_file(file, O_RDONLY), file);
    // Asked of the open descriptor rather than the path, so size and times belong to the very file
    // being read even if the path is renamed meanwhile.
    auto facts = platform::descriptor_status(in.get());
    if (!facts) raise_errno(file);
    if (!facts->regular) raise_errno(file, EINVAL);
    platform::drop_cached_pages(in.get());
    SourceBytes source;
    source.bytes.reserve(static_cast<std::size_t>(facts->size) + 1);
    read_all(in.get(), source.bytes, file);
    source.hash = content_hash(source.bytes);
    source.accessed_ns = facts->accessed_ns;
    source.modified_ns = facts->modified_ns;
    return source;
}

bool write_verified(const SourceBytes& source, const fs::path& temporary, const ReadBackHook& hook) {
    bool matched = false;
    try {
        write_flushed(source, temporary);
        if (hook.before_read_back) hook.before_read_back(temporary);
        matched = content_hash_from_disk(temporary) == source.hash;
    } catch (...) {
        // The error code keeps a failed removal from replacing the exception being passed on.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    if (!matched) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return matched;
}

bool place_without_overwrite(const fs::path& temporary, const fs::path& target) {
    if (!rename_without_replacing(temporary, target)) return false;
    // The file's data was flushed earlier, but its new name is an entry in the folder. If this
    // raises, the file already has its final name.
    flush_folder(target.parent_path());
    return true;
}

}  // namespace orvane
