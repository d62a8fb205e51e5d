// libvips pipelines made and dropped on many threads at once, as concurrent thumbnail
// requests make them. The run-time code generator behind libvips's vector paths frees
// its code memory without the lock its allocation takes, so two threads doing this at
// once corrupt its list of code blocks and the process dies; the program builds and drops
// its pipelines under a lock of its own.
#include "services/thumbnails/thumbnail_routes.hpp"
#include "support/thumbnail_checks.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <thread>
#include <vector>

namespace orvane {
namespace {

// Each thumbnail of the 520 x 390 fixture at 300 pixels resamples by a fraction, a
// pipeline whose vector code would be generated and freed once per thumbnail.
TEST(VipsConcurrency, ManyThreadsMakingSmallThumbnailsAtOnceAllSucceed) {
    constexpr int THREADS = 16;
    constexpr int EACH = 300;
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < EACH; ++i) {
                int size = 200 + (t * EACH + i) % 97;  // sizes vary, as the programs then do
                thumbnails::JpegBytes jpeg = thumbnails::vips_thumbnail(
                    testing::image_fixture("photo_4x3.jpg"), size, std::chrono::steady_clock::time_point::max());
                cv::Mat thumbnail = cv::imdecode(jpeg, cv::IMREAD_COLOR);
                if (thumbnail.cols == size) ++made;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(made.load(), THREADS * EACH);
}

}  // namespace
}  // namespace orvane
