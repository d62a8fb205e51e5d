// The libvips route, and the libvips step the other routes borrow: reading a header
// without decoding.
#include "services/thumbnails/full_view.hpp"
#include "services/thumbnails/thumbnail_routes.hpp"

#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <unistd.h>
#include <vips/vips8>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orvane::thumbnails {
namespace {

using vips::VImage;
using vips::VSource;

// libvips's messages end in a line break and may hold several lines; console lines and
// failure texts are single lines.
std::string one_line(std::string message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    for (size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n', at))
        message.replace(at, 1, "; ");
    return message;
}

// libvips gathers every failure's text in one buffer until it is cleared, so each failure
// empties it once caught: otherwise the next failure's text would repeat all earlier ones.
std::string take_error(const vips::VError& failure) {
    std::string text = one_line(failure.what());
    vips_error_clear();
    return text;
}

// An open file whose reads fail once the deadline has passed; owned by its source.
struct TimedFile {
    int descriptor;
    Deadline deadline;
};

gint64 read_timed(VipsSourceCustom*, void* buffer, gint64 length, gpointer data) {
    auto* file = static_cast<TimedFile*>(data);
    if (std::chrono::steady_clock::now() > file->deadline) return -1;
    ssize_t count;
    do count = ::read(file->descriptor, buffer, size_t(length));
    while (count < 0 && errno == EINTR);
    return count;
}

gint64 seek_timed(VipsSourceCustom*, gint64 offset, int whence, gpointer data) {
    return ::lseek(static_cast<TimedFile*>(data)->descriptor, offset, whence);
}

void close_timed(gpointer data) {
    auto* file = static_cast<TimedFile*>(data);
    ::close(file->descriptor);
    delete file;
}

// Sources are opened by name without libvips's "name[options]" parsing, so a file name
// ending in brackets is read as it is. libvips reads them through our own reads, which
// stop at the deadline; the name is kept for libvips's failure texts.
VSource source_of(const std::filesystem::path& path, Deadline deadline) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw DecodeError(path.string() + ": unable to open for read (" + std::strerror(errno) + ")");
    VipsSourceCustom* custom = vips_source_custom_new();
    VIPS_CONNECTION(custom)->filename = g_strdup(path.c_str());
    auto* file = new TimedFile{descriptor, deadline};
    g_object_set_data_full(G_OBJECT(custom), "orvane-timed-file", file, close_timed);
    g_signal_connect(custom, "read", G_CALLBACK(read_timed), file);
    g_signal_connect(custom, "seek", G_CALLBACK(seek_timed), file);
    return VSource(VIPS_SOURCE(custom));
}

VImage header_of(const std::filesystem::path& path, Deadline deadline) {
    return VImage::new_from_source(source_of(path, deadline), "",
                                   VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
}

// libvips's pipeline reports its progress; past the deadline it is told to stop.
void stop_at_deadline(VipsImage* image, VipsProgress*, gpointer data) {
    if (std::chrono::steady_clock::now() > *static_cast<const Deadline*>(data)) vips_image_set_kill(image, TRUE);
}

void watch_progress(const VImage& image, const Deadline& deadline) {
    vips_image_set_progress(image.get_image(), TRUE);
    g_signal_connect(image.get_image(), "eval", G_CALLBACK(stop_at_deadline), const_cast<Deadline*>(&deadline));
}

JpegBytes jpeg_of(const VImage& image) {
    void* buffer = nullptr;
    size_t length = 0;
    image.write_to_buffer(".jpg", &buffer, &length, VImage::option()->set("Q", THUMBNAIL_JPEG_QUALITY)->set("strip", true));
    auto* bytes = static_cast<unsigned char*>(buffer);
    JpegBytes jpeg(bytes, bytes + length);
    g_free(buffer);
    return jpeg;
}

// The picture as 8-bit sRGB with three bands: grey gains colour bands, an alpha band is
// flattened onto black, 16-bit samples are scaled down.
VImage three_band_srgb(VImage picture) {
    if (picture.has_alpha()) picture = picture.flatten();
    picture = picture.colourspace(VIPS_INTERPRETATION_sRGB);
    if (picture.bands() > 3) picture = picture.extract_band(0, VImage::option()->set("n", 3));
    return picture.format() == VIPS_FORMAT_UCHAR ? picture : picture.cast(VIPS_FORMAT_UCHAR);
}

}  // namespace

std::string vips_name() { return std::string("libvips ") + vips_version_string(); }

JpegBytes vips_thumbnail(const std::filesystem::path& source, int size, Deadline deadline) {
    if (!vips_available()) throw DecodeError("libvips could not be started");
    try {
        VImage header = header_of(source, deadline);
        check_pixel_limit(header.width(), header.height());
        // The thumbnail operation decodes JPEGs at reduced scale and fits the result in the
        // size x size box, enlarging small pictures, upright by the orientation tag.
        VImage thumbnail =
            VImage::thumbnail_source(source_of(source, deadline), size, VImage::option()->set("height", size));
        watch_progress(thumbnail, deadline);
        return jpeg_of(thumbnail);
    } catch (const vips::VError& failure) {
        std::string text = take_error(failure);
        check_deadline(deadline, source);  // the failure is the deadline's doing
        throw DecodeError(text);
    }
}

cv::Mat vips_full_view(const std::filesystem::path& source, int scale, Deadline deadline) {
    if (!vips_available()) throw DecodeError("libvips could not be started");
    try {
        VImage header = header_of(source, deadline);
        check_pixel_limit(header.width(), header.height());
        // The longer side fixes the box, so the orientation (which may swap the sides) does
        // not matter; at scale 1 nothing is resampled.
        int longer = std::max(header.width(), header.height());
        int box = (longer + scale - 1) / scale;
        VImage picture = three_band_srgb(
            VImage::thumbnail_source(source_of(source, deadline), box, VImage::option()->set("height", box)));
        watch_progress(picture, deadline);
        size_t length = 0;
        void* pixels = picture.write_to_memory(&length);
        cv::Mat rgb(picture.height(), picture.width(), CV_8UC3, pixels);
        cv::Mat bgr;
        cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
        g_free(pixels);
        return bgr;
    } catch (const vips::VError& failure) {
        std::string text = take_error(failure);
        check_deadline(deadline, source);
        throw DecodeError(text);
    }
}

std::optional<PictureSize> declared_size(const std::filesystem::path& source, Deadline deadline) {
    if (auto fixed = vision::fixed_header_size(source)) return fixed;
    if (!vips_available()) return std::nullopt;
    try {
        VImage header = header_of(source, deadline);
        return PictureSize{header.width(), header.height()};
    } catch (const vips::VError& failure) {
        take_error(failure);
        check_deadline(deadline, source);
        return std::nullopt;
    }
}

std::optional<PictureSize> declared_size(std::span<const unsigned char> encoded) {
    if (!vips_available()) return std::nullopt;
    try {
        VImage header = VImage::new_from_buffer(encoded.data(), encoded.size(), "");
        return PictureSize{header.width(), header.height()};
    } catch (const vips::VError& failure) {
        take_error(failure);
        return std::nullopt;
    }
}

}  // namespace orvane::thumbnails
