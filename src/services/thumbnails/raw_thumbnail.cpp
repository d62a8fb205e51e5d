// The LibRaw route for camera RAW files. Most cameras embed a JPEG preview of the whole
// frame; handing that over takes milliseconds, while developing the sensor data takes
// most of a second, so the sensor data is developed only when no preview is big enough.
#include "services/thumbnails/full_view.hpp"
#include "services/thumbnails/thumbnail_routes.hpp"

#include "vision/jpeg_decode.hpp"

#include <libraw/libraw.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <memory>
#include <span>

namespace orvane::thumbnails {
namespace {

void check(int code) {
    if (code != LIBRAW_SUCCESS) throw DecodeError(libraw_strerror(code));
}

// LibRaw's flip code: bit 0 mirrors the columns, bit 1 the rows, bit 2 then transposes.
cv::Mat oriented(const cv::Mat& picture, int flip) {
    cv::Mat mirrored = picture;
    if ((flip & 3) == 3)
        cv::flip(picture, mirrored, -1);
    else if (flip & 1)
        cv::flip(picture, mirrored, 1);
    else if (flip & 2)
        cv::flip(picture, mirrored, 0);
    if (!(flip & 4)) return mirrored;
    cv::Mat transposed;
    cv::transpose(mirrored, transposed);
    return transposed;
}

// The camera's embedded JPEG preview, decoded at the largest reduction whose longer side
// still reaches `covering` (0: whole) and turned upright; nothing when there is none, it
// is too small, or it is damaged (the sensor data is developed instead).
std::optional<cv::Mat> preview(LibRaw& raw, int covering) {
    if (raw.unpack_thumb() != LIBRAW_SUCCESS) return std::nullopt;
    const libraw_thumbnail_t& thumbnail = raw.imgdata.thumbnail;
    if (thumbnail.tformat != LIBRAW_THUMBNAIL_JPEG) return std::nullopt;
    std::span<const unsigned char> jpeg(reinterpret_cast<const unsigned char*>(thumbnail.thumb), thumbnail.tlength);
    // The RAW file's orientation rules; a tag inside the preview is not applied on top.
    cv::Mat picture;
    if (!vision::decode_jpeg(jpeg, {.covering = covering}, picture)) return std::nullopt;
    return oriented(picture, raw.imgdata.sizes.flip);
}

// Half resolution with the camera's white balance; LibRaw applies the orientation.
cv::Mat developed(LibRaw& raw) {
    raw.imgdata.params.use_camera_wb = 1;
    raw.imgdata.params.half_size = 1;
    check(raw.unpack());
    check(raw.dcraw_process());
    int code = LIBRAW_SUCCESS;
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> image(
        raw.dcraw_make_mem_image(&code), LibRaw::dcraw_clear_mem);
    if (!image) throw DecodeError(libraw_strerror(code));
    if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || (image->colors != 3 && image->colors != 1))
        throw DecodeError("unexpected developed image layout");
    cv::Mat picture(image->height, image->width, CV_8UC(image->colors), image->data);
    cv::Mat ordered;
    if (image->colors == 3)
        cv::cvtColor(picture, ordered, cv::COLOR_RGB2BGR);
    else
        ordered = picture.clone();
    return ordered;
}

// LibRaw asks between the steps of its development whether to go on.
int stop_at_deadline(void* data, LibRaw_progress, int, int) {
    return std::chrono::steady_clock::now() > *static_cast<const Deadline*>(data) ? 1 : 0;
}

// Opens the RAW file, checks its pixel count and hands it to `use`, stopping at the deadline.
template <class Use>
auto with_raw_file(const std::filesystem::path& source, Deadline deadline, Use use) {
    // Without the default callbacks LibRaw reports damaged data by its codes instead of on
    // standard error.
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    raw->set_progress_handler(stop_at_deadline, &deadline);
    try {
        check(raw->open_file(source.c_str()));
        check_pixel_limit(raw->imgdata.sizes.raw_width, raw->imgdata.sizes.raw_height);
        check_deadline(deadline, source);
        return use(*raw);
    } catch (const DecodeError&) {
        check_deadline(deadline, source);  // LibRaw stopped at our request
        throw;
    }
}

}  // namespace

std::string libraw_name() { return std::string("LibRaw ") + LibRaw::version(); }

JpegBytes raw_thumbnail(const std::filesystem::path& source, int size, Deadline deadline) {
    return with_raw_file(source, deadline, [&](LibRaw& raw) {
        if (auto picture = preview(raw, size)) return encode_jpeg(fit_within(*picture, size), THUMBNAIL_JPEG_QUALITY);
        check_deadline(deadline, source);
        return encode_jpeg(fit_within(developed(raw), size), THUMBNAIL_JPEG_QUALITY);
    });
}

cv::Mat raw_full_view(const std::filesystem::path& source, int scale, Deadline deadline) {
    return with_raw_file(source, deadline, [&](LibRaw& raw) {
        if (auto picture = preview(raw, 0)) return reduced(*picture, scale);
        check_deadline(deadline, source);
        return reduced(developed(raw), scale);
    });
}

}  // namespace orvane::thumbnails
