// POST /api/photos/on-screen over the real application: the page's first report of what
// its grid shows starts making every missing grid thumbnail of the opened project, without
// a request for each; the page's requests then take the thumbnails made; bad bodies and
// unknown projects are refused.
#include "config.hpp"
#include "services/thumbnails/image_service.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_server.hpp"
#include "support/thumbnail_checks.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace orvane {
namespace {
namespace fs = std::filesystem;

constexpr int PHOTOS = 40;

class ThumbnailFillerApi : public ::testing::Test {
protected:
    void SetUp() override {
        cache.clear_all_cache();
        for (int i = 0; i < PHOTOS; ++i)
            fs::copy_file(testing::image_fixture("photo_4x3.jpg"), folder.path() / ("IMG_" + std::to_string(100 + i) + ".jpg"));
        server = testing::start_orvane();
        ASSERT_EQ(server->post("/api/projects", json::Object{{"project_name", "Shoot"},
                                                             {"source_directory", folder.path().string()}})
                      .status,
                  200);
    }
    // Waits, at most a minute, for the cache to hold `count` files; answers what it holds.
    long long cached_files_when(long long count) {
        auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (cache.get_cache_stats().file_count < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return cache.get_cache_stats().file_count;
    }

    ScratchFolder folder;
    ImageService cache{config::paths().default_cache_dir};
    std::unique_ptr<testing::TestServer> server;
};

TEST_F(ThumbnailFillerApi, TheFirstReportMakesEveryMissingThumbnailOfTheProject) {
    EXPECT_EQ(cache.get_cache_stats().file_count, 0);
    fs::path shown = folder.path() / "IMG_139.jpg";
    auto answer = server->post("/api/photos/on-screen",
                               json::Object{{"project_dir", folder.path().string()}, {"paths", json::Array{shown.string()}}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(cached_files_when(PHOTOS), PHOTOS);
    // Each made once, at the grid's size, and answered from the cache.
    for (int i = 0; i < PHOTOS; i += 13) {
        fs::path photo = folder.path() / ("IMG_" + std::to_string(100 + i) + ".jpg");
        EXPECT_TRUE(fs::exists(cache._get_cache_path(photo, GRID_THUMBNAIL_SIZE))) << photo;
        auto thumbnail = server->get(httplib::append_query_params("/api/photos/thumbnail", {{"path", photo.string()}}));
        EXPECT_EQ(thumbnail.status, 200);
        EXPECT_TRUE(testing::is_whole_jpeg(thumbnail.body));
    }
    EXPECT_EQ(cache.get_cache_stats().file_count, PHOTOS);
}

TEST_F(ThumbnailFillerApi, RefusesBadBodiesAndUnknownProjects) {
    struct Case {
        const char* name;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"not JSON", "{", 400},
        {"no paths", json::to_compact_text(json::Object{{"project_dir", folder.path().string()}}), 400},
        {"a path that is no text",
         json::to_compact_text(json::Object{{"project_dir", folder.path().string()}, {"paths", json::Array{5}}}), 400},
        {"no project there",
         json::to_compact_text(json::Object{{"project_dir", (folder.path() / "nothing").string()}, {"paths", json::Array{}}}),
         404},
    };
    for (const Case& c : cases)
        EXPECT_EQ(server->send("POST", "/api/photos/on-screen", c.body, "application/json").status, c.status) << c.name;
    EXPECT_EQ(cache.get_cache_stats().file_count, 0);
}

}  // namespace
}  // namespace orvane
