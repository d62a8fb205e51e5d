#pragma once
// What a picture file declares about itself before it is decoded: its width and height.
// Every decode through OpenCV checks them first, because OpenCV itself allows a billion
// pixels, and takes its own limit from the environment only when it is loaded.
#include <filesystem>
#include <optional>
#include <span>

namespace orvane::vision {

// Medium-format sensors have 100 to 150 megapixels; beyond this a tiny file can claim
// billions of pixels (a decompression bomb) and tie up memory and cores for minutes.
inline constexpr long long MAX_IMAGE_PIXELS = 200'000'000;

bool within_pixel_limit(long long width, long long height);

struct ImageSize {
    int width = 0;
    int height = 0;
};

// The size in the header of BMP, Sun raster, netpbm (PBM, PGM, PPM, PAM, PFM) and
// Radiance files, the formats only OpenCV reads here; nothing for other files.
std::optional<ImageSize> fixed_header_size(const std::filesystem::path& file);

// The size a file declares: libvips reads the header of the formats it knows without
// decoding, and fixed_header_size the others; nothing when neither can tell (a damaged
// header, JPEG 2000 or OpenEXR).
std::optional<ImageSize> declared_image_size(const std::filesystem::path& file);
// The same for encoded bytes held in memory, read by libvips.
std::optional<ImageSize> declared_image_size(std::span<const unsigned char> encoded);

// Whether libvips started, with the settings this program reads pictures with; decided
// once per process, at the first call.
bool vips_available();

}  // namespace orvane::vision
