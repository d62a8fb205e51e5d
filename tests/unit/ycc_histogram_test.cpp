// One YCbCr decode in place of a grey and a colour one: its first channel is the grey
// decode, and the hue-saturation histogram counted from its samples is, bin for bin and
// bit for bit, the histogram of the colour decode. Checked on JPEGs of every chroma
// layout libjpeg writes, progressive and with restart markers, of odd sizes, of random
// pixels and of the fixture photos, over the whole picture and tile by tile; and the
// likeness cache, which takes that route, against the two decodes it replaces.
#include "services/analysis/likeness_cache.hpp"
#include "vision/image_file.hpp"
#include "vision/jpeg_decode.hpp"
#include "vision/similarity.hpp"

#include "support/burst_fixtures.hpp"
#include "support/scratch_folder.hpp"
#include "support/thumbnail_checks.hpp"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using vision::JpegColour;

struct Encoding {
    int luma_h = 2, luma_v = 2;  // the luma's sampling factors; the chroma's are 1 x 1
    int quality = 90;
    bool progressive = false;
    int restart_rows = 0;
    J_COLOR_SPACE stored = JCS_YCbCr;
};

// `bgr` as libjpeg writes it with `encoding`.
std::vector<unsigned char> encoded(const cv::Mat& bgr, const Encoding& encoding) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = JDIMENSION(bgr.cols);
    info.image_height = JDIMENSION(bgr.rows);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, encoding.stored);
    jpeg_set_quality(&info, encoding.quality, TRUE);
    info.comp_info[0].h_samp_factor = encoding.luma_h;
    info.comp_info[0].v_samp_factor = encoding.luma_v;
    for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (encoding.progressive) jpeg_simple_progression(&info);
    info.restart_in_rows = encoding.restart_rows;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(bgr.ptr(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<unsigned char> bytes(data, data + size);
    std::free(data);
    return bytes;
}

std::vector<unsigned char> bytes_of(const fs::path& file) {
    std::string text = testing::read_bytes(file);
    return {text.begin(), text.end()};
}

cv::Mat random_pixels(cv::Size size, int seed) {
    cv::Mat image(size, CV_8UC3);
    cv::RNG(seed).fill(image, cv::RNG::UNIFORM, 0, 256);
    return image;
}

// Blocks of pure, dark and pale colours: the ends of every channel, where conversions clamp.
cv::Mat extreme_blocks() {
    cv::Mat image(96, 160, CV_8UC3);
    const int levels[] = {0, 1, 127, 128, 254, 255};
    cv::RNG random(5);
    for (int y = 0; y < image.rows; y += 4)
        for (int x = 0; x < image.cols; x += 4)
            image(cv::Rect(x, y, 4, 4)) =
                cv::Scalar(levels[random.uniform(0, 6)], levels[random.uniform(0, 6)], levels[random.uniform(0, 6)]);
    return image;
}

struct Sample {
    std::string name;
    std::vector<unsigned char> jpeg;
};

// Every chroma layout (4:2:0, 4:2:2, 4:4:0, 4:4:4, 4:1:1), plain, progressive and with
// restart markers, at odd sizes down to one pixel; random pixels at full quality and
// coarse; the fixture photos as they are.
std::vector<Sample> samples() {
    cv::Mat photo = cv::imread(testing::image_fixture("photo_4x3.jpg").string(), cv::IMREAD_COLOR);
    std::vector<std::pair<std::string, cv::Mat>> pictures = {{"photo", photo}, {"extremes", extreme_blocks()}};
    for (cv::Size size : {cv::Size(517, 389), cv::Size(3, 5), cv::Size(1, 1), cv::Size(17, 9), cv::Size(33, 250)}) {
        cv::Mat odd;
        cv::resize(photo, odd, size, 0, 0, cv::INTER_AREA);
        pictures.emplace_back("photo_" + std::to_string(size.width) + "x" + std::to_string(size.height), odd);
    }
    pictures.emplace_back("random", random_pixels({203, 157}, 1));
    const std::pair<int, int> layouts[] = {{2, 2}, {2, 1}, {1, 2}, {1, 1}, {4, 1}};
    const Encoding modes[] = {{}, {.quality = 60, .progressive = true}, {.restart_rows = 1}, {.quality = 100},
                              {.quality = 25}};
    std::vector<Sample> found;
    for (const auto& [name, picture] : pictures)
        for (auto [h, v] : layouts)
            for (Encoding mode : modes) {
                mode.luma_h = h, mode.luma_v = v;
                found.push_back({name + " " + std::to_string(h) + "x" + std::to_string(v) + " q" +
                                     std::to_string(mode.quality) + (mode.progressive ? " progressive" : "") +
                                     (mode.restart_rows ? " restarts" : ""),
                                 encoded(picture, mode)});
            }
    found.push_back({"large random 4:4:4", encoded(random_pixels({1024, 768}, 2), {.luma_h = 1, .luma_v = 1,
                                                                                   .quality = 100})});
    found.push_back({"large random 4:2:0", encoded(random_pixels({1024, 768}, 3), {.quality = 50})});
    for (const char* name : {"leuven_x00.jpg", "leuven_x12.jpg", "leuven_x16.jpg", "leuven_x20.jpg",
                             "rubberwhale_1.jpg", "rubberwhale_2.jpg", "fruits.jpg"})
        found.push_back({name, bytes_of(testing::burst_fixture(name))});
    for (const char* name : {"astronaut.jpg", "chelsea.jpg", "coffee.jpg"})
        found.push_back({name, bytes_of(fs::path(ORVANE_SOURCE_DIR) / "tests/fixtures/faces" / name)});
    return found;
}

bool same_bits(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && a.isContinuous() && b.isContinuous() &&
           std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(YccHistogram, OneDecodeGivesTheGreyPictureAndTheColourHistogram) {
    // The lookup table made on all cores, as grouping makes it; the likeness cache's test
    // below has its histograms make it on their own thread.
    vision::prepare_ycc_histograms();
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.name);
        cv::Mat ycc, bgr, grey, luma;
        ASSERT_TRUE(vision::decode_jpeg(sample.jpeg, {.colour = JpegColour::YCbCr}, ycc));
        ASSERT_TRUE(vision::decode_jpeg(sample.jpeg, {.colour = JpegColour::Bgr}, bgr));
        ASSERT_TRUE(vision::decode_jpeg(sample.jpeg, {.colour = JpegColour::Grey}, grey));
        cv::extractChannel(ycc, luma, 0);
        EXPECT_TRUE(same_pixels(luma, grey));
        EXPECT_TRUE(same_bits(vision::hue_saturation_histogram_of_ycc(ycc), vision::hue_saturation_histogram(bgr)));
        // Tile by tile, so that a pixel counted in a wrong bin cannot hide behind another.
        constexpr int TILE = 16;
        for (int y = 0; y < ycc.rows; y += TILE)
            for (int x = 0; x < ycc.cols; x += TILE) {
                cv::Rect tile = cv::Rect(x, y, TILE, TILE) & cv::Rect(0, 0, ycc.cols, ycc.rows);
                ASSERT_TRUE(same_bits(vision::hue_saturation_histogram_of_ycc(ycc(tile)),
                                      vision::hue_saturation_histogram(bgr(tile).clone())))
                    << "tile at " << x << ", " << y;
            }
    }
}

TEST(YccHistogram, DataWithoutYccSamplesIsRefused) {
    cv::Mat picture = random_pixels({40, 30}, 4), grey, ycc;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    std::vector<unsigned char> grey_jpeg;
    cv::imencode(".jpg", grey, grey_jpeg);
    for (const std::vector<unsigned char>& jpeg : {grey_jpeg, encoded(picture, {.stored = JCS_RGB})})
        EXPECT_FALSE(vision::decode_jpeg(jpeg, {.colour = JpegColour::YCbCr}, ycc));
}

// The cache's hash and histogram of a file are those of the grey and the colour decode
// as OpenCV reads them, whichever route it takes: one YCbCr decode of a plain JPEG, or
// the two decodes of anything else (grey and RGB JPEGs, a turned one, PNG).
TEST(YccHistogram, LikenessCacheMeasuresAsTheTwoDecodes) {
    std::vector<fs::path> files;
    int n = 0;
    for (const Sample& sample : samples()) {
        files.push_back(testing::scratch_file("sample_" + std::to_string(n++) + ".jpg"));
        std::ofstream(files.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(sample.jpeg.data()), std::streamsize(sample.jpeg.size()));
    }
    cv::Mat picture = random_pixels({40, 30}, 6), grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    files.push_back(testing::scratch_file("grey.jpg"));
    cv::imwrite(files.back().string(), grey);
    files.push_back(testing::scratch_file("rgb.jpg"));
    std::vector<unsigned char> rgb = encoded(picture, {.stored = JCS_RGB});
    std::ofstream(files.back(), std::ios::binary).write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    files.push_back(testing::scratch_file("picture.png"));
    cv::imwrite(files.back().string(), picture);
    files.push_back(testing::image_fixture("orientation_6.jpg"));

    LikenessCache cache;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        cv::Mat grey_decode = vision::read_image(file, cv::IMREAD_GRAYSCALE);
        cv::Mat colour_decode = vision::read_image(file, cv::IMREAD_COLOR);
        ASSERT_FALSE(grey_decode.empty() || colour_decode.empty());
        cv::Mat colour_histogram = vision::hue_saturation_histogram(colour_decode);
        LikenessCache::Measures hashed = cache.hashed(file);
        EXPECT_EQ(hashed.hash, vision::perceptual_hash(grey_decode));
        // A histogram the hashing brings along is the colour decode's too.
        if (hashed.histogram) {
            EXPECT_TRUE(same_bits(*hashed.histogram, colour_histogram));
        }
        EXPECT_TRUE(same_bits(cache.histogram(file), colour_histogram));
    }
}

}  // namespace
}  // namespace orvane
