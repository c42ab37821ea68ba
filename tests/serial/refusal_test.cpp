// The refusals before a download, which the engine and the page share.

#include "serial/core/refusal.h"

#include <gtest/gtest.h>

#include <string>

namespace kw {
namespace {

// Each row is one mix of the three checks, and the expected refusal is the first one missing in
// the order port, binary, rate: a missing port hides a missing binary and rate (row two), and a
// missing binary hides a bad rate (row four).
TEST(Refusal, ThePortComesFirstThenTheBinaryThenTheRate) {
    struct Case {
        bool port;
        bool binary;
        bool rate;
        Refusal refusal;
        const char* message;
    };
    const Case cases[] = {
        {false, false, false, Refusal::kNoPort, "You must select a comm port to use!"},
        {false, true, true, Refusal::kNoPort, "You must select a comm port to use!"},
        {true, false, false, Refusal::kBinary, "You must specify a binary to download!"},
        {true, false, true, Refusal::kBinary, "You must specify a binary to download!"},
        {true, true, false, Refusal::kRate, "Invalid baud rate!"},
        {true, true, true, Refusal::kNone, ""},
    };
    // A failing row streams its three flags as 0 or 1, so "101" names the row with a port and a
    // rate but no binary; only the all-true row expects kNone and an empty message.
    for (const Case& c : cases) {
        const Refusal refusal = FirstRefusal(c.port, c.binary, c.rate);
        EXPECT_EQ(refusal, c.refusal) << c.port << c.binary << c.rate;
        EXPECT_EQ(std::string(RefusalMessage(refusal)), c.message) << c.port << c.binary << c.rate;
    }
}

}  // namespace
}  // namespace kw
