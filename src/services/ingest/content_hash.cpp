#include "services/ingest/content_hash.hpp"

#include "failures.hpp"
#include "platform/files.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace orvane {

struct ContentHash::State {
    XXH3_state_t* xxh = XXH3_createState();
    ~State() { XXH3_freeState(xxh); }
};

ContentHash::ContentHash() : state_(std::make_unique<State>()) {
    if (!state_->xxh) throw std::bad_alloc();
    XXH3_128bits_reset(state_->xxh);
}

ContentHash::~ContentHash() = default;

void ContentHash::update(std::span<const std::byte> bytes) { XXH3_128bits_update(state_->xxh, bytes.data(), bytes.size()); }

std::string ContentHash::hex() const {
    XXH128_hash_t digest = XXH3_128bits_digest(state_->xxh);
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(digest.high64),
                  static_cast<unsigned long long>(digest.low64));
    return text;
}

std::string content_hash(std::span<const std::byte> bytes) {
    ContentHash hash;
    hash.update(bytes);
    return hash.hex();
}

std::string content_hash_from_disk(const std::filesystem::path& file) {
    int descriptor = platform::open_file(file, O_RDONLY);
    if (descriptor < 0) IoError::raise(std::error_code(errno, std::generic_category()), file);
    // Dirty pages cannot be dropped, so the caller has flushed the file; clean ones go now.
    platform::drop_cached_pages(descriptor);
    ContentHash hash;
    std::vector<std::byte> chunk(1 << 20);
    for (;;) {
        ssize_t got = ::read(descriptor, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int error = errno;
            ::close(descriptor);
            IoError::raise(std::error_code(error, std::generic_category()), file);
        }
        if (got == 0) break;
        hash.update(std::span(chunk.data(), static_cast<std::size_t>(got)));
    }
    // The pages read back are of no use to anyone and would push the photographer's
    // working set out of memory over a long ingest.
    platform::drop_cached_pages(descriptor);
    ::close(descriptor);
    return hash.hex();
}

}  // namespace orvane
