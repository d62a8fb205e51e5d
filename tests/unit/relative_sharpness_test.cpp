// Soft frames: a frame is compared with the median of its measured neighbours in capture order.
#include "vision/relative_sharpness.hpp"

#include <gtest/gtest.h>

namespace orvane::vision {
namespace {

// Frames `seconds` apart.
std::vector<TimedScore> timed(const std::vector<double>& scores, double seconds = 1) {
    std::vector<TimedScore> frames;
    for (double score : scores) frames.push_back({score, seconds * static_cast<double>(frames.size())});
    return frames;
}

std::vector<bool> soft_of(const std::vector<TimedScore>& frames) {
    std::vector<bool> soft;
    for (const Softness& s : soft_frames(frames)) soft.push_back(s.soft);
    return soft;
}

TEST(SoftFrames, FramesFarUnderTheirNeighboursMedianAreSoft) {
    struct Case {
        const char* name;
        std::vector<double> scores;
        std::vector<bool> soft;
    };
    const Case cases[] = {
        {"one blurred frame in a burst", {300, 310, 90, 305, 290}, {false, false, true, false, false}},
        // 0.6 of the median 300 is 180: the rule is strict.
        {"exactly at the share", {300, 300, 180, 300, 300}, {false, false, false, false, false}},
        {"just under it", {300, 300, 179.99, 300, 300}, {false, false, true, false, false}},
        {"four blurred in a row among sharp frames", {400, 410, 390, 60, 70, 65, 80, 405, 395, 420, 400},
         {false, false, false, true, true, true, true, false, false, false, false}},
        // A dull scene after a detailed one: its own frames keep the median near theirs.
        {"a change to a duller scene", {900, 880, 910, 890, 200, 210, 190, 205, 195},
         {false, false, false, false, false, false, false, false, false}},
        {"a change to a sharper scene", {200, 210, 190, 205, 195, 900, 880, 910, 890, 895},
         {false, false, false, false, false, false, false, false, false, false}},
        {"too few neighbours to compare", {300, 20, 310}, {false, false, false}},
        // Unmeasured frames (0) and flat ones (below 0) neither count nor get a call.
        {"unmeasured frames are left out", {0, 300, -5, 310, 60, 0, 305}, {false, false, false, false, true, false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(soft_of(timed(c.scores)), c.soft) << c.name;
}

TEST(SoftFrames, OnlyFramesOfTheSameMinuteAreNeighbours) {
    // Half a minute apart, the blurred frame has its four neighbours; a minute and a
    // second apart, none.
    EXPECT_EQ(soft_of(timed({300, 310, 90, 305, 290}, 30)), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_EQ(soft_of(timed({300, 310, 90, 305, 290}, 61)), (std::vector<bool>(5, false)));
    // A short scene between sharper ones of other moments is left alone.
    std::vector<TimedScore> shoot = timed({900, 880, 910, 150, 160, 890, 905});
    for (std::size_t k = 3; k < shoot.size(); ++k) shoot[k].seconds += k < 5 ? 100 : 200;
    EXPECT_EQ(soft_of(shoot), (std::vector<bool>(7, false)));
}

TEST(SoftFrames, TheReferenceIsTheMedianOfTheNeighboursOnly) {
    std::vector<Softness> calls = soft_frames(timed({100, 200, 50, 400, 300}), 2);
    EXPECT_DOUBLE_EQ(calls[2].neighbours, 200.0);  // 100, 200, 300, 400: the lower middle
    EXPECT_DOUBLE_EQ(calls[1].neighbours, 100.0);  // 100, 50, 400
    EXPECT_DOUBLE_EQ(calls[0].neighbours, 0.0);    // only 200 and 50: too few
    EXPECT_TRUE(calls[2].soft);
}

}  // namespace
}  // namespace orvane::vision
