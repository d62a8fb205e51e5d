// The budget of full-size decodes: a decode waits while those under way leave it no room
// in memory or no free slot, a decode larger than the whole budget runs alone, and a
// waiting decode goes on once room is given back.
#include "services/thumbnails/decode_budget.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace orvane::thumbnails {
namespace {

using Clock = std::chrono::steady_clock;
const std::filesystem::path SOURCE = "/photos/a.jpg";

// A deadline already passed: a reservation that has to wait fails at once.
Deadline now() { return Clock::now(); }
Deadline never() { return Clock::time_point::max(); }

TEST(DecodeBudget, ADecodeThatDoesNotFitBesideThoseUnderWayWaits) {
    DecodeBudget budget(100, 8);
    std::optional<DecodeBudget::Reservation> first(budget.reserve(60, now(), SOURCE));
    EXPECT_THROW(budget.reserve(60, now(), SOURCE), DecodeTimeout);
    EXPECT_NO_THROW(budget.reserve(40, now(), SOURCE));  // fits beside it
    first.reset();
    EXPECT_NO_THROW(budget.reserve(60, now(), SOURCE));
    EXPECT_EQ(budget.reserved_bytes(), 0u);
}

TEST(DecodeBudget, ADecodeLargerThanTheBudgetRunsAlone) {
    DecodeBudget budget(100, 8);
    {
        auto small = budget.reserve(10, now(), SOURCE);
        EXPECT_THROW(budget.reserve(500, now(), SOURCE), DecodeTimeout);
    }
    auto large = budget.reserve(500, now(), SOURCE);
    EXPECT_EQ(budget.reserved_bytes(), 500u);
    EXPECT_THROW(budget.reserve(1, now(), SOURCE), DecodeTimeout);
}

TEST(DecodeBudget, DecodesBeyondTheSlotsWaitWhateverTheirSize) {
    DecodeBudget budget(1000, 2);
    auto one = budget.reserve(1, now(), SOURCE);
    std::optional<DecodeBudget::Reservation> two(budget.reserve(1, now(), SOURCE));
    EXPECT_EQ(budget.decodes_under_way(), 2u);
    EXPECT_THROW(budget.reserve(1, now(), SOURCE), DecodeTimeout);
    two.reset();
    EXPECT_NO_THROW(budget.reserve(1, now(), SOURCE));
}

TEST(DecodeBudget, AWaitingDecodeGoesOnOnceRoomIsGivenBack) {
    DecodeBudget budget(100, 8);
    std::optional<DecodeBudget::Reservation> held(budget.reserve(100, now(), SOURCE));
    bool reserved = false;
    std::thread waiting([&] {
        auto reservation = budget.reserve(100, never(), SOURCE);
        reserved = true;
    });
    held.reset();
    waiting.join();
    EXPECT_TRUE(reserved);
    EXPECT_EQ(budget.decodes_under_way(), 0u);
}

TEST(DecodeBudget, AFullViewTakesTheFrameAndItsCopy) {
    EXPECT_EQ(full_view_bytes(999, 499, 1), size_t(1000) * 500 * 3 * 2);
    EXPECT_EQ(full_view_bytes(8000, 4000, 4), size_t(2001) * 1001 * 3 * 2);
}

}  // namespace
}  // namespace orvane::thumbnails
