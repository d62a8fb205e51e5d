#include "vision/image_header.hpp"

#include "platform/files.hpp"

#include <vips/vips8>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::vision {
namespace {

void ignore_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

uint32_t little_endian(const unsigned char* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

uint32_t big_endian(const unsigned char* bytes) { return uint32_t(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3]; }

// Headers are read this far: the binary ones are a few dozen bytes, the text ones a few lines.
constexpr size_t HEADER_LIMIT = 4096;

// A side as the header gives it; BMP marks pictures stored top-down by a negative height.
int side(int64_t value) { return int(std::min<int64_t>(std::llabs(value), INT32_MAX)); }

// The netpbm family's text header: "P1" to "P6", "PF" or "Pf", then width and height,
// with comments from "#" to the end of a line; PAM ("P7") names them WIDTH and HEIGHT.
std::optional<ImageSize> netpbm_size(std::istream& header) {
    std::string magic;
    header >> magic;
    if (magic == "P7") {
        std::optional<long long> width, height;
        for (std::string key; header >> key && key != "ENDHDR";) {
            long long value = 0;
            if (key == "WIDTH" && header >> value) width = value;
            if (key == "HEIGHT" && header >> value) height = value;
        }
        if (!width || !height) return std::nullopt;
        return ImageSize{side(*width), side(*height)};
    }
    if (magic.size() != 2 || std::string("123456Ff").find(magic[1]) == std::string::npos) return std::nullopt;
    std::vector<long long> sides;
    for (std::string token; sides.size() < 2 && header >> token;) {
        if (token[0] == '#') {
            header.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        try {
            sides.push_back(std::stoll(token));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (sides.size() < 2) return std::nullopt;
    return ImageSize{side(sides[0]), side(sides[1])};
}

// Radiance: header lines up to an empty one, then the resolution, as "-Y 30 +X 40".
std::optional<ImageSize> radiance_size(std::istream& header) {
    std::string line;
    while (std::getline(header, line) && !line.empty()) {}
    std::istringstream resolution(line.empty() && std::getline(header, line) ? line : "");
    std::optional<long long> width, height;
    std::string axis;
    long long value = 0;
    while (resolution >> axis >> value) (axis.ends_with('X') ? width : height) = value;
    if (!width || !height) return std::nullopt;
    return ImageSize{side(*width), side(*height)};
}

}  // namespace

bool within_pixel_limit(long long width, long long height) { return width * height <= MAX_IMAGE_PIXELS; }

// Read by hand: libvips reads these formats only through loaders it marks unsafe for
// files of unknown origin, which it is not allowed to use, and their sizes are a few
// fields at fixed places or at the start of a text header. JPEG 2000 and OpenEXR, whose
// headers take more to read, are left unknown.
std::optional<ImageSize> fixed_header_size(const std::filesystem::path& file) {
    std::string text(HEADER_LIMIT, '\0');
    std::ifstream(file, std::ios::binary).read(text.data(), std::streamsize(text.size()));
    const auto* head = reinterpret_cast<const unsigned char*>(text.data());
    if (head[0] == 'B' && head[1] == 'M') {
        if (little_endian(&head[14], 4) == 12)  // the old OS/2 header: 16-bit sides
            return ImageSize{int(little_endian(&head[18], 2)), int(little_endian(&head[20], 2))};
        return ImageSize{side(int32_t(little_endian(&head[18], 4))), side(int32_t(little_endian(&head[22], 4)))};
    }
    if (big_endian(&head[0]) == 0x59a66a95)
        return ImageSize{side(int64_t(big_endian(&head[4]))), side(int64_t(big_endian(&head[8])))};
    std::istringstream header(text);
    if (head[0] == 'P') return netpbm_size(header);
    if (head[0] == '#' && head[1] == '?') return radiance_size(header);
    return std::nullopt;
}

namespace {

// The size libvips read from a header it opened, which is then let go; nothing when it
// could not open one.
std::optional<ImageSize> size_and_release(VipsImage* header) {
    if (!header) {
        vips_error_clear();
        return std::nullopt;
    }
    ImageSize size{vips_image_get_width(header), vips_image_get_height(header)};
    g_object_unref(header);
    return size;
}

}  // namespace

std::optional<ImageSize> declared_image_size(const std::filesystem::path& file) {
    if (auto fixed = fixed_header_size(file)) return fixed;
    if (!vips_available()) return std::nullopt;
    // From a source, so that a name ending in brackets is not read as load options.
    VipsSource* source = vips_source_new_from_file(platform::utf8_path(file).c_str());
    VipsImage* header =
        source ? vips_image_new_from_source(source, "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr) : nullptr;
    if (source) g_object_unref(source);
    return size_and_release(header);
}

std::optional<ImageSize> declared_image_size(std::span<const unsigned char> encoded) {
    if (!vips_available()) return std::nullopt;
    return size_and_release(vips_image_new_from_buffer(encoded.data(), encoded.size(), "", nullptr));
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
