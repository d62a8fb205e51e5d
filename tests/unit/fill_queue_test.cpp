// The order in which a new shoot's thumbnails are made: the photos on screen first, the
// rest in the order they were shot once that is known.
#include "services/metadata/metadata_cache.hpp"
#include "services/thumbnails/fill_queue.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvane {
namespace {
namespace fs = std::filesystem;

std::vector<fs::path> paths(std::initializer_list<const char*> names) { return {names.begin(), names.end()}; }

std::vector<std::string> taken(FillQueue& queue) {
    std::vector<std::string> order;
    while (auto photo = queue.take()) order.push_back(photo->string());
    return order;
}

TEST(FillQueue, OnScreenFirstThenTheRestInTheOrderGiven) {
    FillQueue queue;
    queue.assign(paths({"a", "b", "c", "d", "e", "f"}));
    ASSERT_EQ(queue.take()->string(), "a");
    queue.put_first(paths({"e", "f"}));
    queue.put_first(paths({"c"}));  // the newest report goes first
    // a was made already and x was never in the shoot: neither comes back.
    queue.reorder(paths({"x", "f", "d", "a", "b", "c", "e"}));
    EXPECT_EQ(queue.size(), 8u);
    EXPECT_EQ(taken(queue), (std::vector<std::string>{"c", "e", "f", "f", "d", "b", "c", "e"}));
    EXPECT_TRUE(queue.empty());
}

TEST(FillQueue, AssigningDropsWhatAnotherProjectLeftWaiting) {
    FillQueue queue;
    queue.assign(paths({"a", "b"}));
    queue.put_first(paths({"b"}));
    queue.assign(paths({"y", "z"}));
    EXPECT_EQ(taken(queue), (std::vector<std::string>{"y", "z"}));
}

PhotoFileFacts shot_at(std::optional<double> capture, double file_time) {
    PhotoFileFacts facts;
    facts.file_time = file_time;
    facts.metadata.capture_seconds = capture;
    return facts;
}

// By the camera's time, else the file's; equal times keep their order; photos without facts
// (files gone) last, in their order.
TEST(ShotOrder, ByShotTimeTiesInTheirOrderAndUnknownLast) {
    std::unordered_map<std::string, PhotoFileFacts> facts{
        {"IMG_1.jpg", shot_at(300, 10)}, {"IMG_2.jpg", shot_at(100, 900)}, {"IMG_3.jpg", shot_at(std::nullopt, 200)},
        {"IMG_4.jpg", shot_at(100, 5)},  {"IMG_6.jpg", shot_at(50, 50)},
    };
    std::vector<std::string> keys{"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg", "IMG_gone.jpg", "IMG_4.jpg", "IMG_5.jpg", "IMG_6.jpg"};
    EXPECT_EQ(in_shot_order(keys, facts), (std::vector<std::string>{"IMG_6.jpg", "IMG_2.jpg", "IMG_4.jpg", "IMG_3.jpg",
                                                                     "IMG_1.jpg", "IMG_gone.jpg", "IMG_5.jpg"}));
}

}  // namespace
}  // namespace orvane
