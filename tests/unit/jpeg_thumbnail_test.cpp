// The libvips route decodes JPEGs itself and leaves the rest of the work to libvips: its
// thumbnails must be those of libvips's thumbnail operation, which made them before, to
// the byte. The photos cover every reduction on load and the edges between them, both
// orientations and extreme shapes, small photos enlarged, Exif orientations 1-8, grey,
// CMYK, an embedded colour profile, progressive and restart-marked data, damaged data and
// the formats that keep the operation.
#include "services/thumbnails/thumbnail_routes.hpp"
#include "support/exif_tags.hpp"
#include "support/real_sized_photo.hpp"
#include "support/scratch_folder.hpp"
#include "support/thumbnail_checks.hpp"
#include "support/thumbnail_reference.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vips/vips8>

#include <filesystem>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::image_fixture;

thumbnails::Deadline unhurried() { return std::chrono::steady_clock::now() + std::chrono::minutes(10); }

struct Photo {
    fs::path file;
    std::vector<int> sizes;  // the thumbnail sizes asked for
};

class JpegThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override { vision::vips_available(); }

    // The fixture photo resized to width x height and written by OpenCV with `options`.
    fs::path resized(int width, int height, std::vector<int> options = {}, bool grey = false) {
        cv::Mat photo = cv::imread(image_fixture("photo_4x3.jpg").string(), grey ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR);
        cv::resize(photo, photo, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
        fs::path file = folder_.path() / (std::to_string(width) + "x" + std::to_string(height) + "_" +
                                          std::to_string(files_++) + ".jpg");
        cv::imwrite(file.string(), photo, options);
        return file;
    }
    // The same written by libvips after `change`, which may set its metadata.
    template <class Change>
    fs::path by_libvips(const std::string& name, int width, int height, Change change, const std::string& options = "") {
        fs::path file = folder_.path() / name;
        change(vips::VImage::new_from_file(resized(width, height).c_str())).write_to_file((file.string() + options).c_str());
        return file;
    }

    ScratchFolder folder_;
    int files_ = 0;
};

TEST_F(JpegThumbnailTest, AreTheThumbnailOperationsToTheByte) {
    std::vector<Photo> photos = {
        // Camera sizes, landscape and portrait, each reduced 4 times on load at 512.
        {resized(6000, 4000, {cv::IMWRITE_JPEG_QUALITY, 92}), {512, 256, 1024}},
        {resized(4000, 6000), {512}},
        {resized(3000, 2000), {512, 100}},
        // The edges between the reductions: 8 from 16 times the size, 4 from 8, 2 from 4.
        {resized(8192, 2048), {512}},
        {resized(8191, 2048), {512}},
        {resized(4096, 3072), {512}},
        {resized(4095, 3072), {512}},
        {resized(2048, 1536), {512}},
        {resized(2047, 1535), {512}},
        // Reduced without a reduction on load, enlarged, and shapes whose short side is
        // shorter than the shrink.
        {resized(1024, 683), {512}},
        {resized(300, 200), {512}},
        {resized(9000, 3), {512}},
        {resized(5, 7000), {512}},
        // Encodings: grey, chroma at full resolution, progressive, restart markers.
        {resized(3000, 2000, {}, true), {512}},
        {image_fixture("gray.jpg"), {512}},
        {by_libvips("s444.jpg", 3000, 2000, [](vips::VImage p) { return p; }, "[subsample_mode=off]"), {512}},
        {resized(3000, 2000, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}), {512}},
        {resized(3000, 2000, {cv::IMWRITE_JPEG_RST_INTERVAL, 4}), {512}},
        // CMYK and an embedded colour profile.
        {by_libvips("cmyk.jpg", 3000, 2000, [](vips::VImage p) { return p.icc_transform("cmyk"); }), {512}},
        {by_libvips("profiled.jpg", 3000, 2000, [](vips::VImage p) { return p.icc_transform("srgb"); }), {512}},
        // Damaged data, and formats the thumbnail operation keeps.
        {image_fixture("truncated_progressive.jpg"), {512}},
        {image_fixture("rgb16.tiff"), {512}},
        {image_fixture("photo_alpha_300x200.png"), {512}},
        {image_fixture("palette.png"), {512}},
        {image_fixture("orientation_6.tiff"), {512}},
    };
    for (int orientation = 1; orientation <= 8; ++orientation)
        photos.push_back({image_fixture("orientation_" + std::to_string(orientation) + ".jpg"), {512, 30}});
    // A camera-sized photo turned by the tag a camera writes.
    for (int orientation : {3, 6, 8}) {
        fs::path turned = resized(6000, 4000);
        testing::write_exif_tags(turned, {{"Orientation#", std::to_string(orientation)}});
        photos.push_back({turned, {512}});
    }
    for (const Photo& photo : photos) {
        for (int size : photo.sizes) {
            SCOPED_TRACE(photo.file.filename().string() + " at " + std::to_string(size));
            thumbnails::JpegBytes expected = testing::thumbnail_by_operation(photo.file, size);
            thumbnails::JpegBytes made = thumbnails::vips_thumbnail(photo.file, size, unhurried());
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(made.size(), expected.size());
            EXPECT_TRUE(made == expected);
        }
    }
}

}  // namespace
}  // namespace orvane
