// The direct JPEG decoder against OpenCV's reader: the same pixels for every kind of JPEG
// it takes, at full size and reduced, and a refusal for what OpenCV reads differently.
#include "vision/image_file.hpp"
#include "vision/image_header.hpp"
#include "vision/jpeg_decode.hpp"

#include "support/burst_fixtures.hpp"
#include "support/scratch_folder.hpp"
#include "support/thumbnail_checks.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vips/vips8>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::image_fixture;
using vision::JpegColour;

std::vector<unsigned char> bytes_of(const fs::path& file) {
    std::string text = testing::read_bytes(file);
    return {text.begin(), text.end()};
}

std::optional<cv::Mat> decoded(std::span<const unsigned char> jpeg, const vision::JpegRequest& request) {
    cv::Mat picture;
    if (!vision::decode_jpeg(jpeg, request, picture)) return std::nullopt;
    return picture;
}

// The first half of a photo's JPEG: libjpeg warns, and OpenCV keeps what it decoded.
fs::path half_photo() {
    fs::path half = testing::scratch_file("half.jpg");
    std::string whole = testing::read_bytes(image_fixture("photo_4x3.jpg"));
    std::ofstream(half, std::ios::binary) << whole.substr(0, whole.size() / 2);
    return half;
}

bool identical(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// JPEGs without an Exif block, as encoders write them: chroma subsampled each way,
// progressive, with restart markers, grey, of odd sizes, and the real photos.
std::vector<fs::path> plain_jpegs() {
    cv::Mat photo = cv::imread(image_fixture("photo_4x3.jpg").string(), cv::IMREAD_COLOR);
    cv::Mat odd;
    cv::resize(photo, odd, cv::Size(517, 389), 0, 0, cv::INTER_AREA);
    cv::Mat grey;
    cv::cvtColor(odd, grey, cv::COLOR_BGR2GRAY);
    struct Written {
        std::string name;
        const cv::Mat& picture;
        std::vector<int> options;
    };
    const Written written[] = {
        {"default.jpg", odd, {}},
        {"progressive.jpg", odd, {cv::IMWRITE_JPEG_PROGRESSIVE, 1, cv::IMWRITE_JPEG_QUALITY, 60}},
        {"restarts.jpg", odd, {cv::IMWRITE_JPEG_RST_INTERVAL, 3}},
        {"grey.jpg", grey, {}},
        {"tiny.jpg", photo(cv::Rect(10, 10, 3, 5)), {}},
    };
    std::vector<fs::path> files;
    for (const Written& file : written) {
        files.push_back(testing::scratch_file(file.name));
        cv::imwrite(files.back().string(), file.picture, file.options);
    }
    // libvips's encoder, as the thumbnails are written: chroma at full resolution and
    // subsampled, with optimised Huffman tables.
    vision::vips_available();
    vips::VImage source = vips::VImage::new_from_file(image_fixture("photo_4x3.jpg").c_str());
    for (auto [name, mode] : {std::pair{"s444.jpg", VIPS_FOREIGN_SUBSAMPLE_OFF}, {"s420.jpg", VIPS_FOREIGN_SUBSAMPLE_ON}}) {
        files.push_back(testing::scratch_file(name));
        source.jpegsave(files.back().c_str(), vips::VImage::option()
                                                  ->set("subsample_mode", mode)
                                                  ->set("optimize_coding", true)
                                                  ->set("strip", true));
    }
    for (const char* name : {"leuven_x00.jpg", "rubberwhale_1.jpg", "fruits.jpg"})
        files.push_back(testing::burst_fixture(name));
    files.push_back(image_fixture("photo_4x3.jpg"));
    files.push_back(image_fixture("gray.jpg"));
    return files;
}

TEST(JpegDecode, GivesOpenCvsPixelsForEveryPlainJpeg) {
    for (const fs::path& file : plain_jpegs()) {
        SCOPED_TRACE(file.filename().string());
        std::vector<unsigned char> jpeg = bytes_of(file);
        std::optional<cv::Mat> bgr = decoded(jpeg, {.colour = JpegColour::Bgr});
        std::optional<cv::Mat> grey = decoded(jpeg, {.colour = JpegColour::Grey});
        ASSERT_TRUE(bgr && grey);
        EXPECT_TRUE(identical(*bgr, cv::imread(file.string(), cv::IMREAD_COLOR)));
        EXPECT_TRUE(identical(*grey, cv::imread(file.string(), cv::IMREAD_GRAYSCALE)));
    }
}

// The 520 x 390 photo: the largest reduction whose longer side still reaches `covering`.
TEST(JpegDecode, ReducesAsFarAsTheWantedSizeAllows) {
    struct Case {
        int covering;
        int scale;
        int flag;
    };
    const Case cases[] = {
        {0, 1, cv::IMREAD_COLOR},           {520, 1, cv::IMREAD_COLOR},
        {261, 1, cv::IMREAD_COLOR},         {260, 2, cv::IMREAD_REDUCED_COLOR_2},
        {130, 4, cv::IMREAD_REDUCED_COLOR_4}, {129, 4, cv::IMREAD_REDUCED_COLOR_4},
        {65, 8, cv::IMREAD_REDUCED_COLOR_8},  {1, 8, cv::IMREAD_REDUCED_COLOR_8},
    };
    std::vector<unsigned char> jpeg = bytes_of(image_fixture("photo_4x3.jpg"));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.covering);
        std::optional<cv::Mat> picture = decoded(jpeg, {.covering = test.covering});
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->cols, (520 + test.scale - 1) / test.scale);
        EXPECT_TRUE(identical(*picture, cv::imdecode(jpeg, test.flag)));
    }
    EXPECT_FALSE(decoded(jpeg, {.covering = 521}));
}

TEST(JpegDecode, RefusesWhatOpenCvReadsDifferently) {
    vision::vips_available();  // for the CMYK JPEG
    fs::path cmyk = testing::scratch_file("cmyk.jpg");
    vips::VImage::new_from_file(image_fixture("photo_4x3.jpg").c_str())
        .colourspace(VIPS_INTERPRETATION_CMYK)
        .jpegsave(cmyk.c_str());

    EXPECT_FALSE(decoded(bytes_of(cmyk), {}));
    EXPECT_FALSE(decoded(bytes_of(half_photo()), {}));
    EXPECT_FALSE(decoded(bytes_of(image_fixture("bomb_64250x64250.jpg")), {}));
    EXPECT_FALSE(decoded(bytes_of(image_fixture("broken_header.jpg")), {}));
    EXPECT_FALSE(decoded(bytes_of(image_fixture("not_an_image.jpg")), {}));
    EXPECT_FALSE(decoded({}, {}));
    // An Exif block is refused only when asked: the orientation is never applied.
    std::vector<unsigned char> turned = bytes_of(image_fixture("orientation_6.jpg"));
    EXPECT_FALSE(decoded(turned, {.refuse_exif = true}));
    std::optional<cv::Mat> as_stored = decoded(turned, {});
    ASSERT_TRUE(as_stored);
    EXPECT_TRUE(identical(*as_stored, cv::imdecode(turned, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION)));
}

// For libvips: RGB order, an exact reduction, and a decode that gives up at its time.
TEST(JpegDecode, DecodesForLibvipsByItsRequest) {
    std::vector<unsigned char> jpeg = bytes_of(image_fixture("photo_4x3.jpg"));
    for (auto [reduction, flag] : {std::pair{1, cv::IMREAD_COLOR}, {2, cv::IMREAD_REDUCED_COLOR_2},
                                   {4, cv::IMREAD_REDUCED_COLOR_4}, {8, cv::IMREAD_REDUCED_COLOR_8}}) {
        SCOPED_TRACE(reduction);
        std::optional<cv::Mat> rgb = decoded(jpeg, {.colour = JpegColour::Rgb, .reduction = reduction});
        ASSERT_TRUE(rgb);
        cv::Mat bgr;
        cv::cvtColor(*rgb, bgr, cv::COLOR_RGB2BGR);
        EXPECT_TRUE(identical(bgr, cv::imdecode(jpeg, flag)));
    }
    EXPECT_FALSE(decoded(jpeg, {.stop_at = std::chrono::steady_clock::now() - std::chrono::seconds(1)}));
}

// One kept picture serves decodes of one size without a new buffer, and others with one.
TEST(JpegDecode, ReusesThePicturesBuffer) {
    std::vector<unsigned char> jpeg = bytes_of(image_fixture("photo_4x3.jpg"));
    cv::Mat picture;
    ASSERT_TRUE(vision::decode_jpeg(jpeg, {}, picture));
    const unsigned char* buffer = picture.data;
    ASSERT_TRUE(vision::decode_jpeg(jpeg, {}, picture));
    EXPECT_EQ(picture.data, buffer);
    ASSERT_TRUE(vision::decode_jpeg(jpeg, {.colour = JpegColour::Grey, .covering = 130}, picture));
    EXPECT_TRUE(identical(picture, cv::imdecode(jpeg, cv::IMREAD_REDUCED_GRAYSCALE_4)));
}

// read_image takes the direct route where it can and OpenCV's elsewhere: the pixels of
// imread for every JPEG, turned and damaged ones included (the progressive one lacks its
// last scans, which libjpeg takes without a warning).
TEST(JpegDecode, ReadImageKeepsImreadsPixels) {
    std::vector<fs::path> files = plain_jpegs();
    for (int orientation = 1; orientation <= 8; ++orientation)
        files.push_back(image_fixture("orientation_" + std::to_string(orientation) + ".jpg"));
    files.push_back(image_fixture("truncated_progressive.jpg"));
    files.push_back(half_photo());
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        for (int flags : {cv::IMREAD_COLOR, cv::IMREAD_GRAYSCALE})
            EXPECT_TRUE(identical(vision::read_image(file, flags), cv::imread(file.string(), flags)));
    }
    EXPECT_TRUE(vision::read_image(image_fixture("bomb_64250x64250.jpg"), cv::IMREAD_COLOR).empty());
}

}  // namespace
}  // namespace orvane
