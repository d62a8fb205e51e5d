// Pictures that claim more pixels than this program decodes are refused from their header
// on every way a picture is decoded: the thumbnail routes, the audit of a photo and the
// hashes that burst grouping takes of photo files. A tiny run-length BMP of 15000 x 15000
// is the case libvips cannot read (OpenCV alone decodes it), also named as a JPEG.
#include "failures.hpp"
#include "services/analysis/cluster_service.hpp"
#include "services/analysis/photo_audit.hpp"
#include "services/thumbnails/image_service.hpp"
#include "services/thumbnails/thumbnail_routes.hpp"
#include "support/peak_memory.hpp"
#include "support/picture_bombs.hpp"
#include "support/thumbnail_checks.hpp"
#include "vision/image_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <fstream>
#include <functional>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Decoded, the colour picture would take 675 MB and the grey one 225 MB.
constexpr long long MEMORY_ALLOWED_KIB = 64 << 10;

struct Route {
    const char* name;
    // Decodes the file; answers what the route reports (a failure text, or a result).
    std::function<std::string(const fs::path&)> decode;
    const char* report;
};

std::string failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "decoded";
}

fs::path work() { return fs::temp_directory_path() / "oversized-pictures"; }

std::vector<Route> routes() {
    auto deadline = [] { return std::chrono::steady_clock::now() + std::chrono::minutes(10); };
    return {
        {"codec route",
         [=](const fs::path& file) { return failure_of([&] { thumbnails::codec_thumbnail(file, 512, deadline()); }); },
         "the picture claims 15000 x 15000 pixels"},
        {"thumbnail",
         [](const fs::path& file) {
             ::testing::internal::CaptureStdout();
             std::string failure = failure_of([&] { ImageService(work() / "cache").get_thumbnail(file, 512); });
             ::testing::internal::GetCapturedStdout();
             return failure;
         },
         "Failed to scale image via OpenCV"},
        {"audit of the photo",
         [](const fs::path& file) {
             ::testing::internal::CaptureStdout();
             bool zero = audit_single_photo(file) == PhotoAudit{};
             return ::testing::internal::GetCapturedStdout() + (zero ? "zero result" : "measured");
         },
         "15000 x 15000 pixels"},
        {"hash of the photo file",
         [](const fs::path& file) { return ClusterService().compute_phash(file); }, "0000000000000000"},
        {"colour of the photo file",
         [](const fs::path& file) { return std::to_string(vision::read_image(file, cv::IMREAD_COLOR).total()); },
         "0"},
    };
}

TEST(OversizedPictures, AreRefusedFromTheirHeaderOnEveryRoute) {
    fs::remove_all(work());
    fs::create_directories(work());
    // The audit's face landmarker is loaded before memory is watched.
    audit_single_photo(testing::image_fixture("photo_4x3.jpg"));
    for (const char* name : {"bomb.bmp", "bomb.jpg"}) {
        fs::path bomb = work() / name;
        testing::write_run_length_bitmap(bomb, 15000, 15000);
        ASSERT_LT(fs::file_size(bomb), 2048u);
        for (const Route& route : routes()) {
            SCOPED_TRACE(std::string(name) + ", " + route.name);
            testing::reset_peak_resident();
            long long before = testing::peak_resident_kib();
            EXPECT_THAT(route.decode(bomb), HasSubstr(route.report));
            EXPECT_LT(testing::peak_resident_kib() - before, MEMORY_ALLOWED_KIB);
        }
    }
}

// The formats only OpenCV reads here have their headers read by hand: a claim of
// 15000 x 15000 in each is refused on the OpenCV route.
TEST(OversizedPictures, EveryHandReadHeaderIsChecked) {
    fs::create_directories(work());
    const std::string sun_raster("\x59\xa6\x6a\x95\x00\x00\x3a\x98\x00\x00\x3a\x98\x00\x00\x00\x18", 16);
    for (const std::string& header :
         {std::string("P6 15000 15000 255\n"), std::string("P5\n# made by hand\n15000\n15000\n255\n"),
          std::string("PF\n15000 15000\n-1.0\n"), std::string("P7\nWIDTH 15000\nHEIGHT 15000\nDEPTH 3\nENDHDR\n"),
          std::string("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 15000 +X 15000\n"), sun_raster}) {
        SCOPED_TRACE(header);
        fs::path file = work() / "claim.jpg";
        std::ofstream(file, std::ios::binary) << header << std::string(64, '\x80');
        EXPECT_THAT(failure_of([&] { thumbnails::codec_thumbnail(file, 512, std::chrono::steady_clock::now()); }),
                    HasSubstr("the picture claims 15000 x 15000 pixels"));
        EXPECT_TRUE(vision::read_image(file, cv::IMREAD_COLOR).empty());
    }
}

// Pictures within the limit, in each of those formats, are decoded, whatever their name.
TEST(OversizedPictures, PicturesWithinTheLimitAreDecoded) {
    fs::create_directories(work());
    cv::Mat colour(30, 40, CV_8UC3, cv::Scalar(10, 20, 30));
    cv::Mat grey(30, 40, CV_8UC1, cv::Scalar(90));
    cv::Mat floating;
    colour.convertTo(floating, CV_32FC3, 1.0 / 255);
    for (const auto& [extension, picture] :
         std::vector<std::pair<std::string, cv::Mat>>{{".bmp", colour}, {".sr", colour}, {".ppm", colour},
                                                      {".pgm", grey}, {".pbm", grey}, {".pam", colour},
                                                      {".pfm", floating}, {".hdr", floating}}) {
        fs::path file = work() / ("small" + extension);
        ASSERT_TRUE(cv::imwrite(file.string(), picture)) << extension;
        fs::path named_as_jpeg = work() / ("small" + extension + ".jpg");
        fs::copy_file(file, named_as_jpeg, fs::copy_options::overwrite_existing);
        for (const fs::path& source : {file, named_as_jpeg}) {
            EXPECT_EQ(vision::read_image(source, cv::IMREAD_COLOR).size(), cv::Size(40, 30)) << source;
            auto jpeg = thumbnails::codec_thumbnail(source, 512, std::chrono::steady_clock::now() + std::chrono::minutes(1));
            EXPECT_EQ(cv::imdecode(jpeg, cv::IMREAD_COLOR).size(), cv::Size(40, 30)) << source;
        }
    }
}

}  // namespace
}  // namespace orvane
