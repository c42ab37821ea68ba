// What the page's bar may claim between drains: never more than the line can
// have carried, and the whole of it once the line time has passed.

#include "serial/core/line_timing.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(LineBytes, NeverMoreThanTheLineCarriesAndAllOnceItsTimeHasPassed) {
    struct Case {
        std::int64_t micros;
        std::uint32_t rate;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {0, 57600, 0},          // nothing before the start
        {-5, 2400, 0},          // a clock that stepped back
        {4166, 2400, 0},        // 4.166 ms at 2400 baud: not yet one byte (4.1667 ms)
        {4167, 2400, 1},        // one byte's 10 bits
        {1000000, 2400, 240},   // 2400 baud is 240 bytes a second
        {1000000, 57600, 5760},
        {1000000, 0, 0},        // no rate, no bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineBytes(std::chrono::microseconds(c.micros), c.rate), c.bytes)
            << c.micros << " us at " << c.rate;
    // A whole chunk just past its line time (LineTime rounds down to the
    // microsecond), and not a byte of its end before it, at every rate offered.
    for (const std::uint32_t rate : {2400u, 4800u, 9600u, 19200u, 38400u, 57600u}) {
        EXPECT_EQ(LineBytes(LineTime(1024, rate) + std::chrono::microseconds(1), rate), 1024u)
            << rate;
        EXPECT_LE(LineBytes(LineTime(1024, rate) - std::chrono::microseconds(1), rate), 1023u)
            << rate;
    }
}

}  // namespace
}  // namespace kw
