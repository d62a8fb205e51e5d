// Many cold thumbnails of camera-sized JPEGs made at once over the real application, as a
// new shoot is paged through: every request answers a whole 512-pixel thumbnail, round
// after round, and the server lives through all of them. A decoding library that is not
// safe under concurrent pipelines shows here as a crash of the test program.
//
// ORVANE_STRESS_PHOTOS sets the shoot's size (default 600); the full run is 2,000 under a
// sanitizer build (see the README's "Sanitizer builds").
#include "config.hpp"
#include "services/thumbnails/image_service.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_server.hpp"
#include "support/thumbnail_checks.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane {
namespace {
namespace fs = std::filesystem;

constexpr int CLIENTS = 14;
constexpr int ROUNDS = 3;

int shoot_size() {
    const char* given = std::getenv("ORVANE_STRESS_PHOTOS");
    return given ? std::max(1, std::atoi(given)) : 600;
}

// One 24-megapixel JPEG, smooth so that it is quick to write and to decode, linked under
// as many names as the shoot has photos: each name is a photo of its own to the cache.
std::vector<fs::path> make_shoot(const fs::path& folder, int count) {
    cv::Mat small = cv::imread(testing::image_fixture("photo_4x3.jpg").string());
    cv::Mat photo;
    cv::resize(small, photo, cv::Size(6000, 4000), 0, 0, cv::INTER_LINEAR);
    fs::path original = folder / "original.jpg";
    cv::imwrite(original.string(), photo, {cv::IMWRITE_JPEG_QUALITY, 90});
    std::vector<fs::path> shoot;
    for (int i = 0; i < count; ++i) {
        shoot.push_back(folder / ("DSC_" + std::to_string(10000 + i) + ".JPG"));
        fs::create_hard_link(original, shoot.back());
    }
    return shoot;
}

TEST(ThumbnailStress, ConcurrentColdThumbnailsOfALargeShootAllAnswerAndTheServerLives) {
    ScratchFolder folder;
    std::vector<fs::path> shoot = make_shoot(folder.path(), shoot_size());
    auto server = testing::start_orvane();
    ImageService cache(config::paths().default_cache_dir);
    for (int round = 0; round < ROUNDS; ++round) {
        cache.clear_all_cache();
        std::atomic<size_t> next{0};
        std::mutex failures_lock;
        std::vector<std::string> failures;
        std::vector<std::thread> clients;
        for (int c = 0; c < CLIENTS; ++c) {
            clients.emplace_back([&] {
                testing::TestClient client(server->port());
                for (size_t i = next++; i < shoot.size(); i = next++) {
                    auto answer = client.get(
                        httplib::append_query_params("/api/photos/thumbnail", {{"path", shoot[i].string()}}));
                    cv::Mat thumbnail = cv::imdecode(
                        std::vector<unsigned char>(answer.body.begin(), answer.body.end()), cv::IMREAD_COLOR);
                    if (answer.status == 200 && std::max(thumbnail.cols, thumbnail.rows) == 512) continue;
                    std::lock_guard guard(failures_lock);
                    failures.push_back(shoot[i].filename().string() + ": " + std::to_string(answer.status) + " " +
                                       answer.body.substr(0, 200));
                }
            });
        }
        for (auto& client : clients) client.join();
        ASSERT_TRUE(failures.empty()) << "round " << round << ": " << failures.size() << " failed, first "
                                      << failures.front();
        EXPECT_EQ(cache.get_cache_stats().file_count, static_cast<long long>(shoot.size())) << "round " << round;
    }
}

}  // namespace
}  // namespace orvane
