// How a download ended, in the words the dialogs and the page share.

#include "serial/core/outcome_texts.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

// SentStatusText rounds the seconds to one decimal, so 4.26 prints as 4.3 and 0.04 as 0.0. The
// device path is shown in parentheses only when it is non-empty and differs from the port name.
TEST(OutcomeTexts, SayWhatWasSentWhereAndHowLong) {
    EXPECT_EQ(SentStatusText(24641, "COM1", "/dev/ttyUSB0", 4.26),
              "Sent 24641 bytes to COM1 (/dev/ttyUSB0) in 4.3 s");
    EXPECT_EQ(SentStatusText(8192, "COM3", "", 0.04), "Sent 8192 bytes to COM3 in 0.0 s");
    EXPECT_EQ(SentStatusText(8192, "COM3", "COM3", 61.0), "Sent 8192 bytes to COM3 in 61.0 s");
    EXPECT_EQ(FailedStatusText("Invalid baud rate!"), "Download failed: Invalid baud rate!");
    // With the two byte counts given, the failure text tells how far the download got before the
    // reason.
    EXPECT_EQ(FailedStatusText("Error writing to comm port!", 3072, 120000),
              "Download failed after 3072 of 120000 bytes: Error writing to comm port!");
    EXPECT_EQ(CancelledStatusText(3072, 120000), "Download cancelled after 3072 of 120000 bytes");
}

}  // namespace
}  // namespace kw
