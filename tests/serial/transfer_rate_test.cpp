// The one rule for a transfer's percentage, which every view shows.

#include "serial/core/transfer_rate.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

// The percent is 100·sent/total rounded down, so 3072 of 8249 gives 37.2 and then 37, and 8248 of
// 8249 stays 99 until the last byte. Sent past total caps at 100, and an empty total counts as
// done.
TEST(TransferPercent, IsTheWholePercentOfTheBytesRoundedDown) {
    struct Case {
        std::uint64_t sent;
        std::uint64_t total;
        int percent;
    };
    const Case cases[] = {
        {0, 8249, 0},     {1024, 8249, 12},     {3072, 8249, 37},  {8192, 8249, 99},
        {8248, 8249, 99}, {8249, 8249, 100},    {9000, 8249, 100}, {0, 0, 100},
        {1, 132000, 0},   {131999, 132000, 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransferPercent(c.sent, c.total), c.percent) << c.sent << " of " << c.total;
}

TEST(TransferPercent, TheStatusLineShowsIt) {
    EXPECT_EQ(TransferProgressText(3072, 8249, 0), " 37%  3.0/8.1 KiB  0.0 KiB/s  --:-- left");
}

}  // namespace
}  // namespace kw
