// GET /api/photos/full-view, GET /api/photos/tile and GET /api/analysis/faces over the
// real application: tiles stitched together are the photo, upright, at full size.
#include "config.hpp"
#include "services/thumbnails/image_service.hpp"
#include "support/face_fixtures.hpp"
#include "support/real_sized_photo.hpp"
#include "support/test_server.hpp"
#include "support/thumbnail_checks.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <thread>
#include <vector>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::decode;
using testing::image_fixture;

// Takes the route without its "/api/" prefix, so the tables of cases below can name "photos/tile"
// alone. Parameters go through httplib's encoder, which keeps slashes and other special characters
// in a file path from breaking the query.
std::string url(const std::string& route, httplib::Params params) {
    return httplib::append_query_params("/api/" + route, params);
}

// GoogleTest builds a new fixture for each test, so each one gets its own server, an emptied cache
// and an empty photo folder.
class TileApi : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the server starts, so that the exact file counts checked further down
        // begin from zero.
        ImageService(config::paths().default_cache_dir).clear_all_cache();
        photos = fs::temp_directory_path() / "tile-photos";
        // The folder has a fixed name and outlives a test, and copy_file throws when its target
        // exists, so leftovers must go first.
        fs::remove_all(photos);
        fs::create_directories(photos);
        server = testing::start_orvane();
    }
    // Within one test every name must be new, since copying onto an existing file throws.
    fs::path copy(const fs::path& from, const std::string& name) {
        fs::copy_file(from, photos / name);
        return photos / name;
    }
    // The tiles of one scale laid side by side.
    cv::Mat stitched(const fs::path& photo, int scale) {
        auto view = server->get(url("photos/full-view", {{"path", photo.string()}})).json().as_object();
        int width = int(view.at("width").as_int64()), height = int(view.at("height").as_int64());
        int tile = int(view.at("tile_size").as_int64());
        // Rounds up twice: first the scaled width, then the number of tiles that cover it. With
        // 512-pixel tiles a width of 1300 gives 3 columns at scale 1; at scale 2 it becomes 650
        // and gives 2.
        int columns = ((width + scale - 1) / scale + tile - 1) / tile;
        int rows = ((height + scale - 1) / scale + tile - 1) / tile;
        // The canvas is a whole number of tiles, so it may be larger than the picture; the surplus
        // is cut off at the end.
        cv::Mat whole(rows * tile, columns * tile, CV_8UC3, cv::Scalar::all(0));
        cv::Rect used;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                auto answer = server->get(url("photos/tile", {{"path", photo.string()},
                                                              {"scale", std::to_string(scale)},
                                                              {"column", std::to_string(column)},
                                                              {"row", std::to_string(row)}}));
                EXPECT_EQ(answer.status, 200) << answer.body;
                cv::Mat part = decode(answer.body);
                // Placed by the nominal tile size but as large as the tile really is, because
                // tiles at the right and bottom edges may be short: at width 1300 the third column
                // starts at 1024 and is 276 wide.
                cv::Rect at(column * tile, row * tile, part.cols, part.rows);
                part.copyTo(whole(at));
                // Grows to the rectangle around all tiles received. The result's size therefore
                // comes from the tiles themselves, not from what full-view reported, and comparing
                // the two means something.
                used |= at;
            }
        return whole(used).clone();
    }

    fs::path photos;
    std::unique_ptr<testing::TestServer> server;
};

// Both images must have the same size and type, or absdiff throws, so callers check sizes first.
// The result is the mean of the first channel, blue in OpenCV's order, on a scale of 0 to 255.
double mean_difference(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    return cv::mean(difference)[0];
}

TEST_F(TileApi, TilesTogetherAreTheUprightPhoto) {
    fs::path large = photos / "large.jpg";
    // Neither side is a multiple of 512, which brings short edge tiles into the comparison.
    cv::imwrite(large.string(), testing::real_sized_photo(image_fixture("photo_4x3.jpg"), {1300, 900}),
                {cv::IMWRITE_JPEG_QUALITY, 95});
    struct Case {
        fs::path photo;
        int scale;
    };
    for (const Case& one : {Case{large, 1}, Case{large, 2}, Case{copy(image_fixture("orientation_6.jpg"), "six.jpg"), 1},
                            Case{copy(image_fixture("orientation_5.jpg"), "five.jpg"), 1}}) {
        SCOPED_TRACE(one.photo.string() + " at 1/" + std::to_string(one.scale));
        cv::Mat upright = cv::imread(one.photo.string());  // OpenCV applies the EXIF orientation
        cv::Mat expected;
        // Rounds up as stitched() does, so an odd side gives the same size on both sides of the
        // check.
        cv::resize(upright, expected, {(upright.cols + one.scale - 1) / one.scale, (upright.rows + one.scale - 1) / one.scale},
                   0, 0, cv::INTER_AREA);
        cv::Mat tiles = stitched(one.photo, one.scale);
        ASSERT_EQ(tiles.size(), expected.size());
        // Lossy coding rules out an exact match. The bound is wider for a reduced scale, where the
        // two sides may also resample differently.
        EXPECT_LT(mean_difference(tiles, expected), one.scale == 1 ? 4.0 : 6.0);
    }
}

TEST_F(TileApi, ARawPhotoIsTiledFromItsFullPreview) {
    fs::path raw = copy(image_fixture("raw_preview_portrait.dng"), "portrait.dng");
    auto view = server->get(url("photos/full-view", {{"path", raw.string()}})).json().as_object();
    cv::Mat thumbnail = decode(server->get(url("photos/thumbnail", {{"path", raw.string()}, {"size", "64"}})).body);
    // The same upright frame as the thumbnail, larger than it.
    double view_ratio = double(view.at("width").as_int64()) / double(view.at("height").as_int64());
    // Whole-pixel rounding matters at this size: one pixel against a side of 64 moves the ratio by
    // about 0.016.
    EXPECT_NEAR(view_ratio, double(thumbnail.cols) / thumbnail.rows, 0.05);
    EXPECT_GT(view.at("height").as_int64(), 64);
    cv::Mat tiles = stitched(raw, 1);
    EXPECT_EQ(tiles.cols, view.at("width").as_int64());
}

// Every RAW name the thumbnails take is viewed the same way: the same bytes named .pef or
// .orf give the full preview that .dng gives, not the small one an ordinary decoder finds.
TEST_F(TileApi, EveryRawNameIsViewedFromItsFullPreview) {
    auto size_of = [&](const std::string& name) {
        fs::path raw = copy(image_fixture("raw_preview_portrait.dng"), name);
        auto view = server->get(url("photos/full-view", {{"path", raw.string()}})).json().as_object();
        return std::pair(view.at("width").as_int64(), view.at("height").as_int64());
    };
    auto dng = size_of("portrait.dng");
    // The last name also has its extension in capitals.
    for (const std::string name : {"portrait.pef", "portrait.orf", "portrait.RW2"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(size_of(name), dng);
    }
}

TEST_F(TileApi, RefusesWhatIsNoTileOfAPhoto) {
    fs::path photo = copy(image_fixture("photo_4x3.jpg"), "photo.jpg");
    // A directory with a photo's extension, which a check of the name alone would let through.
    fs::create_directories(photos / "folder.jpg");
    fs::path bomb = copy(image_fixture("bomb_64250x64250.jpg"), "bomb.jpg");
    struct Case {
        std::string route;
        httplib::Params params;
        int status;
    };
    std::string p = photo.string();
    for (const Case& one : std::vector<Case>{
             {"photos/tile", {{"path", p}, {"scale", "3"}, {"column", "0"}, {"row", "0"}}, 400},
             {"photos/tile", {{"path", p}, {"scale", "16"}, {"column", "0"}, {"row", "0"}}, 400},
             {"photos/tile", {{"path", p}, {"column", "-1"}, {"row", "0"}}, 400},
             {"photos/tile", {{"path", p}, {"column", "0"}, {"row", "99"}}, 400},
             {"photos/tile", {{"path", p}, {"column", "9999999999"}, {"row", "0"}}, 400},
             {"photos/tile", {{"path", p}, {"row", "0"}}, 422},
             {"photos/tile", {{"path", (photos / "missing.jpg").string()}, {"column", "0"}, {"row", "0"}}, 404},
             {"photos/tile", {{"path", (photos / "folder.jpg").string()}, {"column", "0"}, {"row", "0"}}, 400},
             {"photos/tile", {{"path", bomb.string()}, {"column", "0"}, {"row", "0"}}, 500},
             {"photos/full-view", {{"path", bomb.string()}}, 500},
             {"photos/full-view", {{"path", "/dev/zero"}}, 400},
             {"analysis/faces", {{"path", (photos / "missing.jpg").string()}}, 404},
         }) {
        auto answer = server->get(url(one.route, one.params));
        EXPECT_EQ(answer.status, one.status) << one.route << " " << answer.body;
    }
    // The same path with valid numbers succeeds, so the refusals above came from the changed
    // parameters. It also shows that scale may be left out, while a missing column gives 422.
    EXPECT_EQ(server->get(url("photos/tile", {{"path", p}, {"column", "0"}, {"row", "0"}})).status, 200);
}

TEST_F(TileApi, TilesAreCountedAndClearedWithTheThumbnails) {
    fs::path photo = photos / "photo.jpg";
    cv::imwrite(photo.string(), testing::real_sized_photo(image_fixture("photo_4x3.jpg"), {600, 600}));
    // At 600 pixels high the photo has a second row, 88 pixels tall. Three requests for two
    // different tiles must leave two files.
    for (const char* row : {"0", "0", "1"}) {  // the second request is served from the cache
        auto answer = server->get(url("photos/tile", {{"path", photo.string()}, {"column", "0"}, {"row", row}}));
        EXPECT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(answer.header("Cache-Control"), "public, max-age=86400, immutable");
    }
    EXPECT_EQ(server->get("/api/settings/cache-stats").json().at("file_count"), 2);
    EXPECT_EQ(server->send("POST", "/api/settings/clear-cache", "", "").body, R"({"deleted_count":2})");
}

TEST_F(TileApi, ConcurrentRequestsOfOnePhotoAllGetTheirTile) {
    fs::path large = photos / "large.jpg";
    cv::imwrite(large.string(), testing::real_sized_photo(image_fixture("photo_4x3.jpg"), {2048, 1536}));
    std::vector<std::thread> clients;
    // Each thread writes only its own element, so no lock is needed. A failed request leaves its
    // 0, which the check after the joins reports.
    std::vector<int> widths(12, 0);
    for (int at = 0; at < 12; ++at)
        clients.emplace_back([&, at] {
            // 2048 by 1536 is exactly 4 by 3 tiles of 512, so the 12 clients ask for 12 different
            // full tiles; client 7, for example, takes column 3, row 1.
            testing::Answer answer = server->get(url("photos/tile", {{"path", large.string()},
                                                                     {"column", std::to_string(at % 4)},
                                                                     {"row", std::to_string(at / 4)}}));
            if (answer.status == 200) widths[at] = decode(answer.body).cols;
        });
    for (auto& client : clients) client.join();
    for (int width : widths) EXPECT_EQ(width, 512);
}

TEST_F(TileApi, FacesAreBoxedInTheUprightFrame) {
    struct Case {
        std::string fixture;
        size_t faces;
    };
    // The second photo expects a successful answer with an empty list, not an error.
    for (const Case& one : {Case{"astronaut.jpg", 1}, Case{"chelsea.jpg", 0}}) {
        SCOPED_TRACE(one.fixture);
        fs::path photo = copy(testing::face_photo(one.fixture), one.fixture);
        auto answer = server->get(url("analysis/faces", {{"path", photo.string()}}));
        ASSERT_EQ(answer.status, 200) << answer.body;
        json::Value body = answer.json();
        const auto& faces = body.at("faces").as_array();
        ASSERT_EQ(faces.size(), one.faces);
        for (const auto& face : faces) {
            // Left, top, width and height as fractions of the frame, so the first and third add up
            // to the right edge.
            const auto& box = face.at("box").as_array();
            // The astronaut's face lies in the upper middle of the frame.
            EXPECT_GT(box[0].to_number<double>(), 0.3);
            EXPECT_LT(box[0].to_number<double>() + box[2].to_number<double>(), 0.75);
            EXPECT_LT(box[1].to_number<double>(), 0.3);
            EXPECT_FALSE(face.at("eyes_closed").as_bool());
        }
    }
}

}  // namespace
}  // namespace orvane
