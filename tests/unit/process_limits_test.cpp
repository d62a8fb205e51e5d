// The bounds the process sets on itself at start.
#include "process_limits.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace orvane {
namespace {

TEST(ProcessLimits, TheSoftDescriptorLimitIsRaisedToTheHardOne) {
    rlimit start{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &start), 0);
    ASSERT_GT(start.rlim_max, 64u) << "the test needs room below the hard limit";
    rlimit lowered{64, start.rlim_max};  // as a desktop session's default would leave it
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    EXPECT_EQ(raise_descriptor_limit(), start.rlim_max);
    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, start.rlim_max);
    EXPECT_EQ(now.rlim_max, start.rlim_max);
}

}  // namespace
}  // namespace orvane
