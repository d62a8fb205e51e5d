// The libvips route, and the libvips step the other routes borrow: reading a header
// without decoding.
#include "services/thumbnails/full_view.hpp"
#include "services/thumbnails/thumbnail_routes.hpp"
#include "vision/image_file.hpp"
#include "vision/jpeg_decode.hpp"
#include "platform/files.hpp"

#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <unistd.h>
#include <vips/vips8>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>

namespace orvane::thumbnails {
namespace {

using vips::VImage;
using vips::VSource;

// liborc (0.4.33), which generates the code of libvips's vector paths as pipelines are
// built, frees that code without the lock its allocation takes: a pipeline dropped on one
// thread while another is built corrupts its list of code blocks, and the server died
// making thumbnails at once. So every pipeline here is built and dropped under one lock,
// and only run outside it (building takes well under a millisecond; running is the work).
std::mutex pipelines_lock;

// Holds the lock from its making, except while a `run` runs. Made before a function's
// images, it is given up only after they are dropped, on a return and a failure alike.
class PipelineLock {
public:
    PipelineLock() : guard_(pipelines_lock) {}
    template <class Run>
    auto run(Run work) {
        guard_.unlock();
        try {
            auto result = work();
            guard_.lock();
            return result;
        } catch (...) {
            guard_.lock();
            throw;
        }
    }

private:
    std::unique_lock<std::mutex> guard_;
};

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
    return platform::seek_file(static_cast<TimedFile*>(data)->descriptor, offset, whence);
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
    int descriptor = platform::open_file(path, O_RDONLY);
    if (descriptor < 0)
        throw DecodeError(path.string() + ": unable to open for read (" + std::strerror(errno) + ")");
    VipsSourceCustom* custom = vips_source_custom_new();
    VIPS_CONNECTION(custom)->filename = g_strdup(platform::utf8_path(path).c_str());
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

// How far the thumbnail operation shrinks each axis of a width x height picture to fit it
// in size x size: both by the larger ratio, but no axis below one pixel.
struct Shrink {
    double horizontal;
    double vertical;
};

Shrink fitting_shrink(int width, int height, int size) {
    double both = std::max(double(width) / size, double(height) / size);
    return {std::min(both, double(width)), std::min(both, double(height))};
}

// Its reduction while decoding a JPEG: the largest that leaves a factor of two or more for
// resampling.
int load_reduction(int width, int height, int size) {
    Shrink shrink = fitting_shrink(width, height, size);
    double common = std::min(shrink.horizontal, shrink.vertical);
    return common >= 16 ? 8 : common >= 8 ? 4 : common >= 4 ? 2 : 1;
}

bool is_jpeg(const VImage& header) {
    return std::string_view(header.get_string(VIPS_META_LOADER)).starts_with("jpegload");
}

// A JPEG's thumbnail as the thumbnail operation makes it, to the byte, for a sixth less
// time: libjpeg-turbo decodes the file at the same reduction (libvips's JPEG loader
// costs a fifth more than the decode itself), then libvips resamples, turns the picture
// upright by the header's orientation and encodes it as that operation does. Nothing for
// JPEGs the direct decoder refuses (CMYK, damaged data) and files too large to hold whole:
// the thumbnail operation reads those.
std::optional<JpegBytes> direct_jpeg_thumbnail(const std::filesystem::path& source, const VImage& header, int size,
                                               Deadline deadline, PipelineLock& lock) {
    int reduction = load_reduction(header.width(), header.height(), size);
    vision::JpegColour colour = header.bands() == 1 ? vision::JpegColour::Grey : vision::JpegColour::Rgb;
    std::vector<unsigned char> bytes;
    cv::Mat decoded;
    bool read = lock.run([&] {
        return vision::read_whole_file(source, bytes, deadline) &&
               vision::decode_jpeg(bytes, {.colour = colour, .reduction = reduction, .stop_at = deadline}, decoded);
    });
    check_deadline(deadline, source);
    if (!read) return std::nullopt;
    // libjpeg rounds a reduced side up and libvips's loader down, dropping the partial
    // last column and row; the picture then stands where the loader's would, with the
    // file's resolution.
    cv::Mat loaded = decoded(cv::Rect(0, 0, header.width() / reduction, header.height() / reduction));
    if (!loaded.isContinuous()) loaded = loaded.clone();
    VImage picture = VImage::new_from_memory(loaded.data, loaded.total() * loaded.elemSize(), loaded.cols, loaded.rows,
                                             loaded.channels(), VIPS_FORMAT_UCHAR)
                         .copy(VImage::option()->set("xres", header.xres())->set("yres", header.yres()));
    Shrink shrink = fitting_shrink(loaded.cols, loaded.rows, size);
    picture = picture.resize(1.0 / shrink.horizontal, VImage::option()->set("vscale", 1.0 / shrink.vertical));
    if (int orientation = vips_image_get_orientation(header.get_image()); orientation != 1) {
        picture = picture.copy();
        picture.set(VIPS_META_ORIENTATION, orientation);
        picture = picture.autorot();
    }
    watch_progress(picture, deadline);
    return lock.run([&] { return jpeg_of(picture); });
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
    PipelineLock lock;
    try {
        VImage header = header_of(source, deadline);
        check_pixel_limit(header.width(), header.height());
        if (is_jpeg(header))
            if (std::optional<JpegBytes> jpeg = direct_jpeg_thumbnail(source, header, size, deadline, lock)) return *jpeg;
        // The thumbnail operation decodes JPEGs at reduced scale and fits the result in the
        // size x size box, enlarging small pictures, upright by the orientation tag.
        VImage thumbnail =
            VImage::thumbnail_source(source_of(source, deadline), size, VImage::option()->set("height", size));
        watch_progress(thumbnail, deadline);
        return lock.run([&] { return jpeg_of(thumbnail); });
    } catch (const vips::VError& failure) {
        std::string text = take_error(failure);
        check_deadline(deadline, source);  // the failure is the deadline's doing
        throw DecodeError(text);
    }
}

cv::Mat vips_full_view(const std::filesystem::path& source, int scale, Deadline deadline) {
    if (!vips_available()) throw DecodeError("libvips could not be started");
    PipelineLock lock;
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
        return lock.run([&] {
            size_t length = 0;
            void* pixels = picture.write_to_memory(&length);
            cv::Mat rgb(picture.height(), picture.width(), CV_8UC3, pixels);
            cv::Mat bgr;
            cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
            g_free(pixels);
            return bgr;
        });
    } catch (const vips::VError& failure) {
        std::string text = take_error(failure);
        check_deadline(deadline, source);
        throw DecodeError(text);
    }
}

std::optional<PictureSize> upright_jpeg_size(const std::filesystem::path& source, Deadline deadline) {
    if (!vips_available()) return std::nullopt;
    try {
        VImage header = header_of(source, deadline);
        if (!is_jpeg(header) || vips_image_get_orientation(header.get_image()) != 1) return std::nullopt;
        check_pixel_limit(header.width(), header.height());
        return PictureSize{header.width(), header.height()};
    } catch (const vips::VError& failure) {
        take_error(failure);
        check_deadline(deadline, source);
        return std::nullopt;
    }
}

cv::Mat jpeg_part(const std::filesystem::path& source, cv::Rect part, Deadline deadline) {
    std::vector<unsigned char> bytes;
    cv::Mat picture;
    bool decoded = vision::read_whole_file(source, bytes, deadline) &&
                   vision::decode_jpeg(bytes, {.colour = vision::JpegColour::Bgr, .region = part, .stop_at = deadline},
                                       picture);
    check_deadline(deadline, source);
    return decoded ? picture : cv::Mat();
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

}  // namespace orvane::thumbnails
