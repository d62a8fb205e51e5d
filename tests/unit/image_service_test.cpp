/*
 * Checks how thumbnails are made, cached and cleared, on real image files and in a fresh folder
 * for each fixture test. The first tests call the libvips, OpenCV and LibRaw routes directly and
 * decode the JPEG bytes they return, checking size, channels, quality, brightness and orientation.
 * The later ones go through ImageService, which picks a route by suffix, falls back from libvips
 * to OpenCV and stores the result in its cache folder. Expected failures must leave that folder
 * empty, and the last groups cover its statistics, eviction and use by several threads at once.
 */
#include "failures.hpp"
#include "services/thumbnails/image_service.hpp"
#include "services/thumbnails/thumbnail_routes.hpp"
#include "support/scratch_folder.hpp"
#include "support/dng_writer.hpp"
#include "support/thumbnail_checks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using orvane::testing::decode;
using orvane::testing::image_fixture;
using orvane::testing::is_whole_jpeg;
using orvane::testing::read_bytes;

// Replaces an existing file. The unnamed stream closes at the end of the statement, so the bytes
// can be read back at once.
void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Sorted because a directory is listed in no particular order.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The three routes with all the time they need.
thumbnails::Deadline unhurried() { return std::chrono::steady_clock::now() + std::chrono::minutes(10); }
// This wrapper and the two after it hide the deadline, which gives all three routes one signature,
// so tests can loop over them and RouteCase can store them.
thumbnails::JpegBytes vips_route(const fs::path& source, int size) {
    return thumbnails::vips_thumbnail(source, size, unhurried());
}
thumbnails::JpegBytes codec_route(const fs::path& source, int size) {
    return thumbnails::codec_thumbnail(source, size, unhurried());
}
thumbnails::JpegBytes raw_route(const fs::path& source, int size) {
    return thumbnails::raw_thumbnail(source, size, unhurried());
}

// Reading unchanged keeps a grey JPEG at one channel and ignores any orientation tag, so the tests
// see the pixels as they are stored.
cv::Mat decode(const thumbnails::JpegBytes& jpeg) { return cv::imdecode(jpeg, cv::IMREAD_UNCHANGED); }

// The first luminance quantiser of a JPEG: libjpeg scales 16 by the quality.
int luminance_dc_quantizer(const std::string& jpeg) {
    // Finds the marker FF DB that opens a quantisation table. Two length bytes and one byte for
    // precision and table number follow it, which puts the first value at offset 5. Without a
    // marker the answer is -1.
    size_t at = jpeg.find("\xff\xdb");
    return at == std::string::npos ? -1 : static_cast<unsigned char>(jpeg[at + 5]);
}
// libjpeg's rule for qualities from 50 upwards, in whole numbers: 90 gives (16 * 20 + 50) / 100 =
// 3 and 85 gives (16 * 30 + 50) / 100 = 5, so the two qualities in use can be told apart.
int libjpeg_dc_quantizer(int quality) { return (16 * (200 - 2 * quality) + 50) / 100; }

// Grey pictures of equal size compared by their mean absolute difference.
double difference(const cv::Mat& a, const cv::Mat& b) {
    // A single-channel picture is returned as it is, because the BGR conversion does not accept
    // one.
    auto grey = [](const cv::Mat& m) {
        cv::Mat g;
        if (m.channels() == 1) return m;
        cv::cvtColor(m, g, cv::COLOR_BGR2GRAY);
        return g;
    };
    cv::Mat resized;
    // Brings b to the size of a, so a thumbnail can be compared with a larger or smaller original
    // of the same shape. The result is in grey levels: 0 for equal pictures, at most 255.
    cv::resize(grey(b), resized, a.size(), 0, 0, cv::INTER_AREA);
    return cv::norm(grey(a), resized, cv::NORM_L1) / double(a.total());
}

class ImageServiceTest : public ::testing::Test {
protected:
    ScratchFolder scratch_;
    // Only the scratch folder exists after this. The cache folder below it appears when a test
    // constructs an ImageService.
    void SetUp() override { work = scratch_.path(); }
    // Tests work on copies because several of them rename or overwrite the photo. Copying onto a
    // name already taken throws, so each name can be used once per test.
    fs::path copy_fixture(const std::string& name, const std::string& as) {
        fs::copy_file(image_fixture(name), work / as);
        return work / as;
    }
    fs::path cache() const { return work / "cache"; }

    fs::path work;
};

// ---- the routes: sizes, channels, quality

struct RouteCase {
    std::string fixture;
    std::function<thumbnails::JpegBytes(const fs::path&, int)> route;
    std::string route_name;
    // The size asked for. The three fields after it describe the thumbnail expected in return.
    int size;
    int width;
    int height;
    int channels;
};

// Names the case in test listings by its fixture and route.
void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.fixture << " via " << c.route_name; }

class RouteSizeTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteSizeTest, GivesTheSizeAndChannelsOfItsRoute) {
    const RouteCase& c = GetParam();
    // Calls the route itself, without ImageService, so neither the cache nor the fallback can hide
    // which library made the picture.
    cv::Mat thumbnail = decode(c.route(image_fixture(c.fixture), c.size));
    ASSERT_FALSE(thumbnail.empty());
    EXPECT_EQ(thumbnail.cols, c.width);
    EXPECT_EQ(thumbnail.rows, c.height);
    EXPECT_EQ(thumbnail.channels(), c.channels);
    EXPECT_EQ(thumbnail.depth(), CV_8U);
}

// Short names for the table below.
const auto vips = vips_route;
const auto codec = codec_route;
const auto raw = raw_route;

// Sides are rounded to the nearest pixel: 200 * 512 / 300 = 341.3 gives 341, and 103 * 75 / 150 =
// 51.5 gives 52. The same fixture under two routes shows the difference between enlarging and
// leaving small pictures alone.
INSTANTIATE_TEST_SUITE_P(
    Routes, RouteSizeTest,
    ::testing::Values(
        // libvips: the longer side becomes the size, small pictures enlarged (512 / 300 on both axes).
        RouteCase{"photo_4x3.jpg", vips, "libvips", 512, 512, 384, 3},
        RouteCase{"photo_alpha_300x200.png", vips, "libvips", 512, 512, 341, 3},
        RouteCase{"palette.png", vips, "libvips", 512, 512, 512, 3},
        RouteCase{"gray.jpg", vips, "libvips", 512, 512, 352, 1},
        RouteCase{"rgb16.tiff", vips, "libvips", 512, 512, 352, 3},
        RouteCase{"photo_4x3.jpg", vips, "libvips", 256, 256, 192, 3},
        // OpenCV: fitted in the box, never enlarged; alpha and palette become RGB, grey stays grey.
        RouteCase{"photo_4x3.jpg", codec, "OpenCV", 512, 512, 384, 3},
        RouteCase{"photo_4x3.jpg", codec, "OpenCV", 100, 100, 75, 3},
        RouteCase{"photo_alpha_300x200.png", codec, "OpenCV", 512, 300, 200, 3},
        RouteCase{"palette.png", codec, "OpenCV", 512, 32, 32, 3},
        RouteCase{"gray.jpg", codec, "OpenCV", 512, 150, 103, 1},
        RouteCase{"rgb16.tiff", codec, "OpenCV", 512, 150, 103, 3},
        RouteCase{"rgb16.tiff", codec, "OpenCV", 75, 75, 52, 3},
        // LibRaw: the 384 x 288 preview serves up to 384 pixels (upright: the shot is a portrait) ...
        RouteCase{"raw_preview_portrait.dng", raw, "LibRaw", 256, 192, 256, 3},
        RouteCase{"raw_preview_portrait.dng", raw, "LibRaw", 384, 288, 384, 3},
        // ... beyond it the sensor data is developed at half size (192 x 144) and never enlarged.
        RouteCase{"raw_preview_portrait.dng", raw, "LibRaw", 512, 144, 192, 3},
        RouteCase{"raw_no_preview.dng", raw, "LibRaw", 512, 192, 144, 3},
        RouteCase{"raw_no_preview.dng", raw, "LibRaw", 128, 128, 96, 3}));

TEST(ThumbnailRoutes, SaveWithTheQualityOfTheirRoute) {
    // Compares the quantiser because a JPEG does not store the quality it was saved with.
    auto quantizer = [](const thumbnails::JpegBytes& jpeg) {
        return luminance_dc_quantizer(std::string(jpeg.begin(), jpeg.end()));
    };
    fs::path photo = image_fixture("photo_4x3.jpg");
    EXPECT_EQ(quantizer(vips_route(photo, 512)), libjpeg_dc_quantizer(90));
    EXPECT_EQ(quantizer(codec_route(photo, 512)), libjpeg_dc_quantizer(85));
    EXPECT_EQ(quantizer(raw_route(image_fixture("raw_no_preview.dng"), 512)), libjpeg_dc_quantizer(90));
    // At 256 pixels this file is served from its embedded preview, so both ways through the RAW
    // route are held to the same quality.
    EXPECT_EQ(quantizer(raw_route(image_fixture("raw_preview_portrait.dng"), 256)),
              libjpeg_dc_quantizer(90));
}

// A size of 150 is the fixture's own width, so nothing is scaled and a change in the mean can only
// come from the step to 8 bits or from JPEG.
TEST(ThumbnailRoutes, KeepTheBrightnessOfSixteenBitPictures) {
    cv::Mat source = cv::imread(image_fixture("rgb16.tiff").string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(source.depth(), CV_16U);
    // 65535 / 255 is 257, the factor between the 16-bit and the 8-bit range.
    double expected = cv::mean(source)[0] / 257.0;
    for (auto route : {vips_route, codec_route}) {
        cv::Mat thumbnail = decode(route(image_fixture("rgb16.tiff"), 150));
        EXPECT_NEAR(cv::mean(thumbnail)[0], expected, 3.0);
    }
}

// ---- upright on every route

TEST(ThumbnailRoutes, TurnEveryExifOrientationUpright) {
    // The picture the others must match. Its longer side is 70, the size requested below, so the
    // thumbnails are not scaled and their pixels can be compared directly.
    cv::Mat upright = cv::imread(image_fixture("orientation_1.jpg").string());
    ASSERT_EQ(upright.size(), cv::Size(50, 70));
    std::vector<std::string> files;
    for (int n = 1; n <= 8; ++n) files.push_back("orientation_" + std::to_string(n) + ".jpg");
    files.push_back("orientation_6.tiff");
    for (const auto& file : files) {
        for (auto route : {vips_route, codec_route}) {
            cv::Mat thumbnail = decode(route(image_fixture(file), 70));
            // Orientations 5 to 8 swap width and height, so a picture left unturned already fails
            // here. The others keep their size and are told apart by the difference below.
            ASSERT_EQ(thumbnail.size(), upright.size()) << file;
            EXPECT_LT(difference(upright, thumbnail), 5) << file;
        }
    }
    // The check tells orientations apart: the closest wrong one, mirrored top to bottom, differs by far more.
    for (int axes : {0, 1, -1}) {
        // Flip code 0 mirrors top to bottom, 1 left to right, and -1 does both, which is a half
        // turn.
        cv::Mat mirrored;
        cv::flip(upright, mirrored, axes);
        EXPECT_GT(difference(upright, mirrored), 20);
    }
}

TEST(ThumbnailRoutes, TurnRawFilesUprightFromPreviewAndDevelopment) {
    cv::Mat photo = cv::imread(image_fixture("photo_4x3.jpg").string());
    cv::Mat portrait, wrong_way;
    // The shot is a portrait stored sideways, so the right answer is the landscape photo turned
    // clockwise. The opposite turn has the same size and would pass a check of width and height
    // alone.
    cv::rotate(photo, portrait, cv::ROTATE_90_CLOCKWISE);
    cv::rotate(photo, wrong_way, cv::ROTATE_90_COUNTERCLOCKWISE);
    for (int size : {256, 512}) {  // the preview, then the developed sensor data
        cv::Mat thumbnail = decode(raw_route(image_fixture("raw_preview_portrait.dng"), size));
        // The limit is wider than for the plain JPEGs, since developed sensor data and a preview
        // do not reproduce the photo exactly. The wrong turn must still lie above 30.
        EXPECT_LT(difference(thumbnail, portrait), 12) << size;
        EXPECT_GT(difference(thumbnail, wrong_way), 30) << size;
    }
    cv::Mat landscape = decode(raw_route(image_fixture("raw_no_preview.dng"), 512));
    EXPECT_LT(difference(landscape, photo), 12);
}

TEST_F(ImageServiceTest, TurnsRawPreviewsAsLibRawTurnsTheDevelopedImage) {
    cv::Mat photo = cv::imread(image_fixture("photo_4x3.jpg").string());
    // Scaled to 384 x 288, which settles the sizes below: a request for 192 fits the preview, and
    // one for 512 exceeds it and has the sensor data developed.
    cv::resize(photo, photo, cv::Size(384, 288), 0, 0, cv::INTER_AREA);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        testing::DngOptions options;
        options.orientation = orientation;
        fs::path file = work / ("shot_" + std::to_string(orientation) + ".dng");
        write_file(file, testing::make_dng(photo, options));
        cv::Mat from_preview = decode(raw_route(file, 192));  // the 384 x 288 preview
        cv::Mat developed = decode(raw_route(file, 512));     // 192 x 144, developed
        // Both pictures have a longer side of 192 pixels, so equal sizes mean that the two ways
        // agree on swapping width and height. The difference then catches a wrong mirror or a half
        // turn.
        ASSERT_EQ(from_preview.size(), developed.size()) << orientation;
        EXPECT_LT(difference(from_preview, developed), 12) << orientation;
    }
}

// ---- get_thumbnail

TEST_F(ImageServiceTest, AMissingSourceIsNotFoundAndCachesNothing) {
    ImageService images(cache());
    try {
        images.get_thumbnail("no/such/photo.jpg");
        FAIL() << "no failure";
    } catch (const NotFoundError& failure) {
        // The text repeats the path as the caller gave it, not the resolved one.
        EXPECT_STREQ(failure.what(), "Source image 'no/such/photo.jpg' not found.");
    }
    // The constructor has created the folder, and is_empty would throw if it had not.
    EXPECT_TRUE(fs::is_empty(cache()));
}

TEST_F(ImageServiceTest, CreatesTheCacheFolderWithItsParents) {
    ImageService images(work / "a" / "b" / "cache");
    EXPECT_TRUE(fs::is_directory(work / "a" / "b" / "cache"));
    ImageService again(work / "a" / "b" / "cache");  // an existing folder is no failure
    write_file(work / "file", "x");
    // A plain file stands where a parent folder is needed, so creating the cache folder must fail
    // and the constructor must report it.
    EXPECT_THROW(ImageService(work / "file" / "cache"), IoError);
}

TEST_F(ImageServiceTest, NamesCacheFilesByTheResolvedPathAndSize) {
    ImageService images(cache());
    // The photo does not exist: naming a cache file depends on the path text alone, which allows a
    // constant to be expected. A change to the naming rule would orphan the thumbnails already on
    // disk.
    EXPECT_EQ(images._get_cache_path("/nonexistent/orvane/shot.jpg", 512),
              cache() / "635c2fe0a9b25785640a23d0a56e96a9_512.jpg");
    // The ".." is removed before hashing, so the stem equals the one above and only the size
    // differs.
    EXPECT_EQ(images._get_cache_path("/nonexistent/orvane/../orvane/shot.jpg", 256),
              cache() / "635c2fe0a9b25785640a23d0a56e96a9_256.jpg");

    fs::path photo = copy_fixture("photo_4x3.jpg", "photo.jpg");
    fs::create_directory_symlink(work, work / "link");
    // Links and relative paths lead to the same name as the direct path, so one photo does not
    // collect several thumbnails of the same size.
    EXPECT_EQ(images._get_cache_path(work / "link" / "photo.jpg", 512), images._get_cache_path(photo, 512));
    fs::path relative = fs::relative(photo, fs::current_path());
    EXPECT_EQ(images._get_cache_path(relative, 512), images._get_cache_path(photo, 512));
}

TEST_F(ImageServiceTest, GeneratesOnceAndServesTheCacheWithoutTouchingTheSource) {
    ImageService images(cache());
    fs::path photo = copy_fixture("photo_4x3.jpg", "photo.jpg");
    fs::path thumbnail = images.get_thumbnail(photo);
    // Also fixes the default size at 512.
    EXPECT_EQ(thumbnail, images._get_cache_path(photo, 512));
    std::string first = read_bytes(thumbnail);
    ASSERT_TRUE(is_whole_jpeg(first));
    EXPECT_EQ(decode(first).size(), cv::Size(512, 384));

    // The source is no longer a picture, so generating the thumbnail again would fail. Success
    // with unchanged bytes proves that the cache answered.
    write_file(photo, "replaced by something that is no picture");
    EXPECT_EQ(images.get_thumbnail(photo), thumbnail);
    EXPECT_EQ(read_bytes(thumbnail), first);
    // One file only: the second request added nothing, and no temporary file remained.
    EXPECT_EQ(names_in(cache()), std::vector<std::string>{thumbnail.filename().string()});
}

TEST_F(ImageServiceTest, KeepsOneFilePerSize) {
    ImageService images(cache());
    fs::path photo = copy_fixture("photo_4x3.jpg", "photo.jpg");
    fs::path small = images.get_thumbnail(photo, 256);
    fs::path large = images.get_thumbnail(photo, 512);
    // 33 characters are the 32 hexadecimal digits and the underscore, the part both sizes share.
    std::string stem = small.filename().string().substr(0, 33);
    EXPECT_EQ(small.filename().string(), stem + "256.jpg");
    EXPECT_EQ(large.filename().string(), stem + "512.jpg");
    EXPECT_EQ(decode(read_bytes(small)).cols, 256);
    EXPECT_EQ(decode(read_bytes(large)).cols, 512);
}

TEST_F(ImageServiceTest, ChoosesTheRawRouteByTheSuffixInAnyCase) {
    ImageService images(cache());
    // The same DNG bytes: as a RAW file LibRaw develops the sensor data (192 x 144); under
    // another suffix libvips reads the TIFF structure's small first picture and enlarges it.
    struct Case {
        std::string name;
        cv::Size size;
    };
    // Four spellings of RAW suffixes, in capitals, small and mixed letters, and one that is not
    // RAW. The size of the result tells which library did the work.
    for (const Case& c : {Case{"shot.CR2", {192, 144}}, Case{"shot.nef", {192, 144}}, Case{"shot.Arw", {192, 144}},
                          Case{"shot.dng", {192, 144}}, Case{"shot.tif", {512, 384}}}) {
        fs::path source = copy_fixture("raw_no_preview.dng", c.name);
        EXPECT_EQ(decode(read_bytes(images.get_thumbnail(source))).size(), c.size) << c.name;
    }
}

TEST_F(ImageServiceTest, ReadsFileNamesThatLookLikeLoaderOptions) {
    // libvips takes a bracketed tail of a file name as loader options. Read that way, the name
    // would be cut to "frame.jpg", which does not exist here.
    fs::path source = copy_fixture("photo_4x3.jpg", "frame.jpg[shrink=8]");
    EXPECT_EQ(decode(vips_route(source, 512)).size(), cv::Size(512, 384));
}

TEST_F(ImageServiceTest, LeavesLoadersThatLibvipsMarksUntrustedToTheFallback) {
    // A netpbm picture: libvips reads it only through a loader it marks unsafe for files of
    // unknown origin, which stays blocked; OpenCV reads it.
    write_file(work / "tiny.ppm", std::string("P6 2 2 255\n") + std::string(12, '\x80'));
    EXPECT_THROW(vips_route(work / "tiny.ppm", 8), DecodeError);
    // Asked for 8 pixels, the OpenCV route still answers 2 x 2, because it does not enlarge.
    EXPECT_EQ(decode(codec_route(work / "tiny.ppm", 8)).size(), cv::Size(2, 2));
}

TEST_F(ImageServiceTest, RefusesSizesOutsideItsRange) {
    ImageService images(cache());
    fs::path photo = copy_fixture("photo_4x3.jpg", "photo.jpg");
    // Zero, a negative size and one above the maximum are refused with InvalidValueError, the
    // error for a wrong argument and not for a failed decoding.
    for (int size : {0, -512, MAX_THUMBNAIL_SIZE + 1}) EXPECT_THROW(images.get_thumbnail(photo, size), InvalidValueError);
    // The smallest size still gives a picture: the shorter side would be 0.75 and comes out as one
    // pixel.
    EXPECT_EQ(decode(read_bytes(images.get_thumbnail(photo, 1))).size(), cv::Size(1, 1));
}

// ---- failures

struct FailureCase {
    std::string fixture;
    std::string name;  // as copied into the photo folder
    std::string text;  // the beginning of the failure's text
    std::string log;   // the console line, empty when there is none
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.fixture; }

// Joins the scratch folder and copy_fixture of the image tests with a parameter, since a plain
// TestWithParam would bring a second base Test.
class ThumbnailFailureTest : public ImageServiceTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ThumbnailFailureTest, AnswersAFailureTextAndCachesNothing) {
    const FailureCase& c = GetParam();
    ImageService images(cache());
    fs::path source = copy_fixture(c.fixture, c.name);
    ::testing::internal::CaptureStdout();
    try {
        images.get_thumbnail(source);
        // Records the failure without returning, so the captured console output is still collected
        // below and capturing ends.
        ADD_FAILURE() << "no failure";
    } catch (const RuntimeFailure& failure) {
        EXPECT_THAT(failure.what(), StartsWith(c.text));
    }
    std::string console = ::testing::internal::GetCapturedStdout();
    // RAW files have no second route, so nothing is printed and the error is the only report. A
    // standard file prints one line naming the library, the file and the reason before OpenCV is
    // tried.
    if (c.log.empty()) {
        EXPECT_EQ(console, "");
    } else {
        std::string line = thumbnails::vips_name() + " failed to decode standard file '" + source.string() + "': ";
        EXPECT_THAT(console, StartsWith(line));
        EXPECT_THAT(console, HasSubstr(c.log));
        EXPECT_THAT(console, EndsWith(". Trying fallback...\n"));
    }
    EXPECT_TRUE(fs::is_empty(cache()));
}

// Put together from the names the routes report themselves, so the expected texts follow those
// functions.
const std::string CODEC_FAILURE = "Failed to scale image via " + thumbnails::codec_name() + ": ";
const std::string RAW_FAILURE = "Failed to decode RAW file via " + thumbnails::libraw_name() + ": ";

// The third row is a valid JPEG named .dng: the suffix alone sends it to LibRaw, and no other
// library is tried. The test names are plain indices because they may hold only letters, digits
// and underscores, and the fixture names contain dots.
INSTANTIATE_TEST_SUITE_P(
    Failures, ThumbnailFailureTest,
    ::testing::Values(
        FailureCase{"not_an_image.jpg", "notes.jpg", CODEC_FAILURE + "cannot decode", "is not in a known format"},
        FailureCase{"broken_header.jpg", "cut.jpg", CODEC_FAILURE, "Premature end of JPEG file"},
        FailureCase{"photo_4x3.jpg", "photo.dng", RAW_FAILURE + "Unsupported file format or not RAW file", ""},
        FailureCase{"not_an_image.jpg", "notes.dng", RAW_FAILURE, ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(ImageServiceTest, RefusesATruncatedRawFile) {
    ImageService images(cache());
    std::string dng = read_bytes(image_fixture("raw_no_preview.dng"));
    // Half the bytes leave the picture data incomplete. A RAW file is then refused, in contrast to
    // the JPEG and PNG of the next test.
    write_file(work / "cut.dng", dng.substr(0, dng.size() / 2));
    EXPECT_THROW(images.get_thumbnail(work / "cut.dng"), RuntimeFailure);
    EXPECT_TRUE(fs::is_empty(cache()));
}

TEST_F(ImageServiceTest, MakesAThumbnailOfWhatATruncatedFileHolds) {
    ImageService images(cache());
    for (auto name : {"truncated_progressive.jpg", "truncated.png"}) {
        // The service must return a complete JPEG at full size although the source ends early.
        // Only what is missing inside the picture may suffer.
        std::string thumbnail = read_bytes(images.get_thumbnail(copy_fixture(name, name)));
        EXPECT_TRUE(is_whole_jpeg(thumbnail)) << name;
        EXPECT_EQ(decode(thumbnail).cols, 512) << name;
    }
}

// A decompression bomb: 1.4 KB claiming 64250 x 64250 pixels. Decoded whole it would
// take gigabytes and minutes; the address space of this test is capped so that a broken
// pixel limit fails the test instead of exhausting the machine.
class DecompressionBombTest : public ImageServiceTest {
protected:
    static void SetUpTestSuite() {
        // The limit applies to the whole process, so it is set once for this suite and the old one
        // kept for restoring. Only the soft limit changes, to 12 GiB: a lowered hard limit could
        // not be raised again by an ordinary user.
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        saved = limit;
        limit.rlim_cur = 12ull << 30;
        setrlimit(RLIMIT_AS, &limit);
    }
    // Without this the tests that run afterwards in the same process would keep the cap.
    static void TearDownTestSuite() { setrlimit(RLIMIT_AS, &saved); }
    // Static because the suite's set-up and tear-down run without a test object.
    static inline rlimit saved{};
};

TEST_F(DecompressionBombTest, IsRefusedOnEveryRoute) {
    fs::path bomb = image_fixture("bomb_64250x64250.jpg");
    for (auto route : {vips_route, codec_route}) {
        try {
            route(bomb, 512);
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError& failure) {
            // The dimensions in the text show that the picture was refused for its declared size
            // and not because memory ran out under the cap.
            EXPECT_THAT(failure.what(), HasSubstr("64250 x 64250"));
        }
    }
    ImageService images(cache());
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(images.get_thumbnail(bomb), RuntimeFailure);
    // The line proves that the service went on to OpenCV after libvips refused, so both limits
    // were met on the way to the failure.
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("Trying fallback..."));
    EXPECT_TRUE(fs::is_empty(cache()));
}

// ---- time bound

TEST(ThumbnailRoutes, StopOnceTheirDeadlineHasPassed) {
    // A moment already past, so a route must notice it however fast the machine is.
    const auto spent = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    struct Case {
        std::function<thumbnails::JpegBytes(const fs::path&, int, thumbnails::Deadline)> route;
        std::string fixture;
    };
    for (const Case& c : {Case{thumbnails::vips_thumbnail, "photo_4x3.jpg"},
                          Case{thumbnails::codec_thumbnail, "photo_4x3.jpg"},
                          Case{thumbnails::raw_thumbnail, "raw_no_preview.dng"},
                          Case{thumbnails::raw_thumbnail, "raw_preview_portrait.dng"}}) {
        EXPECT_THROW(c.route(image_fixture(c.fixture), 512, spent), DecodeTimeout) << c.fixture;
        // The same call with time to spare succeeds, so the exception above comes from the
        // deadline and not from the file.
        EXPECT_NO_THROW(c.route(image_fixture(c.fixture), 512, unhurried())) << c.fixture;
    }
}

// libvips's format sniffing reads a file of zeros to its end: 64 GiB here, minutes of work.
TEST_F(ImageServiceTest, StopsReadingAnEndlessFileAtTheTimeLimit) {
    fs::path endless = work / "endless.jpg";
    write_file(endless, "");
    // Growing the file sets its length without writing data. On file systems with sparse files it
    // takes up almost no disk space, and reads return zeros.
    fs::resize_file(endless, 64ull << 30);
    // The second argument is the time limit for a thumbnail. Half a second keeps the test short
    // and appears as 0.50 s in the expected text.
    ImageService images(cache(), std::chrono::milliseconds(500));
    ::testing::internal::CaptureStdout();
    try {
        images.get_thumbnail(endless);
        ADD_FAILURE() << "a thumbnail of zeros";
    } catch (const RuntimeFailure& failure) {
        EXPECT_THAT(failure.what(), HasSubstr("took too long and was stopped (after 0.50 s)"));
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::is_empty(cache()));
}

// ---- statistics, clearing and eviction

class CacheFolderTest : public ImageServiceTest {
protected:
    void SetUp() override {
        // Must run first: cache() is built from `work`, which the base class sets.
        ImageServiceTest::SetUp();
        service.emplace(cache());
    }
    // Creates an empty file and stretches it to `bytes`, so large sizes cost no writing. The times
    // are set last, because resizing would renew them. With `modified` at 0 the file keeps the
    // current time.
    void file(const std::string& name, uintmax_t bytes, double modified = 0) {
        write_file(cache() / name, "");
        fs::resize_file(cache() / name, bytes);
        if (modified > 0) {
            timespec times[2] = {{time_t(modified), 0}, {time_t(modified), 0}};
            utimensat(AT_FDCWD, (cache() / name).c_str(), times, 0);
        }
    }
    // Optional because the folder's path is known only in SetUp, after the fixture's members have
    // been constructed.
    std::optional<ImageService> service;
};

TEST_F(CacheFolderTest, AnEmptyOrMissingFolderHoldsNothing) {
    auto stats = service->get_cache_stats();
    EXPECT_EQ(stats.file_count, 0);
    EXPECT_EQ(stats.total_size_mb, 0.0);
    EXPECT_EQ(service->clear_all_cache().deleted_count, 0);
    // Removed behind the service's back. Counting, clearing and evicting must then answer zero and
    // not throw.
    fs::remove(cache());
    EXPECT_EQ(service->get_cache_stats().file_count, 0);
    EXPECT_EQ(service->clear_all_cache().deleted_count, 0);
    EXPECT_EQ(service->clean_cache_lru(0), 0);
}

TEST_F(CacheFolderTest, CountsAndClearsOnlyJpgFilesDirectlyInTheFolder) {
    file("a_512.jpg", 1048576);
    file("b_512.jpg", 524288);
    file(".hidden.jpg", 0);
    file("notes.txt", 4096);
    file("UPPER.JPG", 4096);
    file("c_512.jpg.0123456789abcdef.part", 4096);
    fs::create_directories(cache() / "folder.jpg");
    write_file(cache() / "folder.jpg" / "inner.jpg", "x");

    auto stats = service->get_cache_stats();
    // Three files count: the two thumbnails and the hidden one, which adds no bytes. The match on
    // .jpg respects case, and neither a folder with that ending nor its contents are touched.
    EXPECT_EQ(stats.file_count, 3);
    // A megabyte is 1048576 bytes here, so the two sizes add up to 1 + 0.5.
    EXPECT_EQ(stats.total_size_mb, 1.5);
    EXPECT_EQ(service->clear_all_cache().deleted_count, 3);
    EXPECT_EQ(names_in(cache()), (std::vector<std::string>{"UPPER.JPG", "c_512.jpg.0123456789abcdef.part",
                                                            "folder.jpg", "notes.txt"}));
    EXPECT_TRUE(fs::exists(cache() / "folder.jpg" / "inner.jpg"));
}

TEST_F(CacheFolderTest, RoundsTheTotalToTwoDecimals) {
    struct Case {
        uintmax_t bytes;
        double megabytes;
    };
    // 131072 bytes are exactly 0.125 MB (a tie, to the even digit), 393216 exactly 0.375.
    for (Case c : {Case{1, 0.0}, Case{131072, 0.12}, Case{393216, 0.38}, Case{15729, 0.02}, Case{12950000, 12.35}}) {
        // The same name each time, so every round replaces the file and the total is that of one
        // file.
        file("x.jpg", c.bytes);
        EXPECT_EQ(service->get_cache_stats().total_size_mb, c.megabytes) << c.bytes;
    }
}

TEST_F(CacheFolderTest, EvictsTheOldestFilesUntilTheRestFit) {
    const uintmax_t kb = 1024;
    file("newest.jpg", 400 * kb, 1700000300);
    file("oldest.jpg", 400 * kb, 1700000100);
    file("middle.jpg", 400 * kb, 1700000200);
    file("ancient.txt", 4000 * kb, 1600000000);  // not a cache file: neither counted nor deleted
    // The argument is in megabytes. The files are created out of age order, so deleting them in
    // the order of creation would fail the checks below.
    EXPECT_EQ(service->clean_cache_lru(2), 0);      // 1200 KB fit in 2 MB
    EXPECT_EQ(service->clean_cache_lru(1), 1);      // 800 KB are left, under 1024 KB
    EXPECT_EQ(names_in(cache()), (std::vector<std::string>{"ancient.txt", "middle.jpg", "newest.jpg"}));
    // A limit of zero empties the cache but still leaves the text file.
    EXPECT_EQ(service->clean_cache_lru(0), 2);
    EXPECT_EQ(names_in(cache()), std::vector<std::string>{"ancient.txt"});
}

TEST_F(CacheFolderTest, DeletesNothingWhenTheTotalIsExactlyTheLimit) {
    // 786432 + 262144 is 1048576, exactly one megabyte. The single byte added later passes the
    // limit, and removing the oldest file leaves 262145.
    file("a.jpg", 786432, 1700000100);
    file("b.jpg", 262144, 1700000200);
    EXPECT_EQ(service->clean_cache_lru(1), 0);
    file("c.jpg", 1, 1700000300);
    EXPECT_EQ(service->clean_cache_lru(1), 1);
    EXPECT_EQ(names_in(cache()), (std::vector<std::string>{"b.jpg", "c.jpg"}));
}

TEST_F(CacheFolderTest, EvictsFilesOfEqualTimeInListingOrder) {
    for (auto name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) file(name, 524288, 1700000000);
    std::vector<std::string> listed;
    // Recorded before the eviction, since the order in which the folder lists its files is what
    // decides between equal times.
    for (auto& entry : fs::directory_iterator(cache())) listed.push_back(entry.path().filename().string());
    // Four files of half a megabyte make 2 MB, so two must go to reach the limit of 1 MB: the
    // first two listed.
    EXPECT_EQ(service->clean_cache_lru(1), 2);
    std::vector<std::string> kept(listed.begin() + 2, listed.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names_in(cache()), kept);
}

// ---- concurrency

TEST_F(ImageServiceTest, ConcurrentRequestsForOneThumbnailAllGetAWholeJpeg) {
    fs::path photo = copy_fixture("photo_4x3.jpg", "photo.jpg");
    for (int round = 0; round < 3; ++round) {
        ImageService images(cache());
        // Empties the cache left by the previous round, so the threads compete to create the file
        // and not merely to read it.
        images.clear_all_cache();
        std::atomic<int> whole{0}, broken{0};
        std::vector<std::thread> requests;
        for (int i = 0; i < 12; ++i) {
            requests.emplace_back([&] {
                // Each thread has a service of its own, as separate processes would. A lock inside
                // one object could not keep them apart, so the guarantee has to hold for the files
                // themselves.
                ImageService own(cache());
                (is_whole_jpeg(read_bytes(own.get_thumbnail(photo))) ? whole : broken)++;
            });
        }
        // The counters are compared only after every thread has finished.
        for (auto& request : requests) request.join();
        EXPECT_EQ(whole, 12);
        EXPECT_EQ(broken, 0);
        EXPECT_EQ(names_in(cache()).size(), 1u);  // no temporary file is left behind
    }
}

TEST_F(ImageServiceTest, ClearingWhileGeneratingNeverLeavesAPartialFile) {
    fs::path photo = copy_fixture("photo_4x3.jpg", "photo.jpg");
    ImageService images(cache());
    std::atomic<bool> done{false};
    // Clears without pause while the loop below generates, so a clearing can fall between any two
    // steps of writing a thumbnail.
    std::thread clearer([&] {
        while (!done) images.clear_all_cache();
    });
    int partial = 0;
    for (int i = 0; i < 40; ++i) {
        // A new size each round, 64 to 103, so every call has to generate and none is answered
        // from the cache.
        std::string bytes = read_bytes(images.get_thumbnail(photo, 64 + i));
        if (!bytes.empty() && !is_whole_jpeg(bytes)) ++partial;  // empty: cleared before it was read
    }
    // Must come before the join, or the clearing thread would never leave its loop.
    done = true;
    clearer.join();
    EXPECT_EQ(partial, 0);
    // A temporary file ends in .part, so this shows that none was left when clearing and
    // generating met.
    for (auto& name : names_in(cache())) EXPECT_THAT(name, EndsWith(".jpg"));
}

// ---- file times

TEST_F(ImageServiceTest, ReadsFileTimesWithTheirFraction) {
    write_file(work / "f", "x");
    // Half a second has an exact binary form, so the time can be compared for equality below. A
    // version that dropped the fraction would give 1700000000.
    timespec times[2] = {{1700000000, 500000000}, {1700000000, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, (work / "f").c_str(), times, 0), 0);
    EXPECT_EQ(modification_time(work / "f"), 1700000000.5);
    EXPECT_THROW(modification_time(work / "missing"), NotFoundError);
}

}  // namespace
}  // namespace orvane
