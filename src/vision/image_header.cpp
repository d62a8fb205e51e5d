#include "vision/image_header.hpp"

#include <vips/vips8>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace orvane::vision {
namespace {

void ignore_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

uint32_t little_endian(const unsigned char* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

uint32_t big_endian(const unsigned char* bytes) { return uint32_t(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3]; }

// A side as the header gives it; BMP marks pictures stored top-down by a negative height.
int side(int64_t value) { return int(std::min<int64_t>(std::llabs(value), INT32_MAX)); }

}  // namespace

bool within_pixel_limit(long long width, long long height) { return width * height <= MAX_IMAGE_PIXELS; }

// Read by hand: libvips reads these formats only through ImageMagick, which it is not
// allowed to use, and their sizes are two fields at fixed places.
std::optional<ImageSize> fixed_header_size(const std::filesystem::path& file) {
    std::array<unsigned char, 26> head{};
    std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(head.data()), head.size());
    if (head[0] == 'B' && head[1] == 'M') {
        if (little_endian(&head[14], 4) == 12)  // the old OS/2 header: 16-bit sides
            return ImageSize{int(little_endian(&head[18], 2)), int(little_endian(&head[20], 2))};
        return ImageSize{side(int32_t(little_endian(&head[18], 4))), side(int32_t(little_endian(&head[22], 4)))};
    }
    if (big_endian(&head[0]) == 0x59a66a95)
        return ImageSize{side(int64_t(big_endian(&head[4]))), side(int64_t(big_endian(&head[8])))};
    return std::nullopt;
}

std::optional<ImageSize> declared_image_size(const std::filesystem::path& file) {
    if (auto fixed = fixed_header_size(file)) return fixed;
    if (!vips_available()) return std::nullopt;
    // From a source, so that a name ending in brackets is not read as load options.
    VipsSource* source = vips_source_new_from_file(file.c_str());
    VipsImage* header =
        source ? vips_image_new_from_source(source, "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr) : nullptr;
    if (source) g_object_unref(source);
    if (!header) {
        vips_error_clear();
        return std::nullopt;
    }
    ImageSize size{vips_image_get_width(header), vips_image_get_height(header)};
    g_object_unref(header);
    return size;
}

bool vips_available() {
    static const bool available = [] {
        if (VIPS_INIT("orvane") != 0) return false;
        // Every source is read once, so a cache of recent operations would only hold memory.
        vips_cache_set_max(0);
        // Loaders that libvips marks unsafe for files of unknown origin (ImageMagick and the like).
        vips_block_untrusted_set(TRUE);
        // Damaged files make libvips warn on standard error; the failure texts carry what matters.
        g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, ignore_log, nullptr);
        return true;
    }();
    return available;
}

}  // namespace orvane::vision
