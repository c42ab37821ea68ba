// Columns on a terminal: display widths of UTF-8 names, cutting and padding by
// them, and progress lines that never wrap.
#include "cli/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/terminal.h"

namespace kw::cli {
namespace {

struct WidthCase {
    const char* name;
    std::string text;
    std::size_t width;
};

class DisplayWidthTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(DisplayWidthTest, CountsColumnsNotBytes) {
    EXPECT_EQ(DisplayWidth(GetParam().text), GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Texts, DisplayWidthTest,
                         ::testing::Values(WidthCase{"Ascii", "/dev/ttyUSB0", 12},
                                           WidthCase{"Empty", "", 0},
                                           WidthCase{"Latin", "sp\xc3\xa9l", 4},  // spél
                                           WidthCase{"Cjk", "\xe7\xab\xaf\xe5\x8f\xa3", 4},  // 端口
                                           WidthCase{"Fullwidth", "\xef\xbc\xa1", 2},        // Ａ
                                           WidthCase{"Hangul", "\xed\x95\x9c", 2},           // 한
                                           WidthCase{"Emoji", "\xf0\x9f\x94\x8c", 2},        // 🔌
                                           WidthCase{"CombiningMark", "e\xcc\x81", 1},  // e + acute
                                           WidthCase{"ZeroWidthJoiner",
                                                     "a\xe2\x80\x8d"
                                                     "b",
                                                     2},
                                           WidthCase{"NotUtf8",
                                                     "a\xff"
                                                     "b",
                                                     3}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FitWidth, CutsAtACharacterNeverInsideOne) {
    const std::string cjk = "ab\xe7\xab\xaf\xe5\x8f\xa3";  // ab端口: 6 columns
    EXPECT_EQ(FitWidth(cjk, 6), cjk);
    EXPECT_EQ(FitWidth(cjk, 5), "ab\xe7\xab\xaf");  // the wide one that would not fit goes
    EXPECT_EQ(FitWidth(cjk, 3), "ab");
    EXPECT_EQ(FitWidth(cjk, 0), "");
    EXPECT_EQ(FitWidth("e\xcc\x81x", 1), "e\xcc\x81");  // the mark stays with its letter
}

TEST(PadWidth, PadsToColumns) {
    EXPECT_EQ(PadWidth("\xe7\xab\xaf", 4), "\xe7\xab\xaf  ");
    EXPECT_EQ(PadWidth("sp\xc3\xa9l", 6), "sp\xc3\xa9l  ");
    EXPECT_EQ(PadWidth("toolong", 3), "toolong");
}

// The line must leave the last column free at every width; the bar gives way
// before the text does.
TEST(ProgressLine, FitsEveryWidthAndNarrowsTheBarFirst) {
    const std::string head = "COM1   /dev/pts/3        ";
    const std::string tail = " 49%    5.6 KiB/s  0:01 left";
    for (std::size_t columns = 1; columns <= 120; ++columns) {
        const std::string line = ProgressLine(head, 4096, 8249, 20, tail, columns);
        EXPECT_LE(DisplayWidth(line), columns - 1) << columns;
        const bool textWhole = line.find(tail) != std::string::npos;
        if (columns > head.size() + tail.size() + 1) {
            EXPECT_TRUE(textWhole) << line;
        }
    }
    EXPECT_EQ(ProgressLine(head, 4096, 8249, 20, tail, 200),
              head + "[#########...........] " + tail);
    // 69 columns of room, 53 of text: the bar gets 13 cells.
    EXPECT_EQ(ProgressLine(head, 4096, 8249, 20, tail, 70), head + "[######.......] " + tail);
    EXPECT_EQ(ProgressLine(head, 4096, 8249, 20, tail, 62), head + "[##...] " + tail);
    EXPECT_EQ(ProgressLine(head, 4096, 8249, 20, tail, 61), head + tail);  // 4 cells tell nothing
}

TEST(ProgressLine, AHeadTooLongIsCutBeforeTheTail) {
    const std::string head = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00 ";
    EXPECT_EQ(ProgressLine(head, 1024, 8249, 20, " 12%", 30), "/dev/serial/by-id/usb-FTD 12%");
    EXPECT_EQ(ProgressLine(head, 1024, 8249, 20, " 12%", 4), " 12");
    EXPECT_EQ(ProgressLine("COM1 ok", 0, 0, 0, "", 80), "COM1 ok");
    EXPECT_EQ(ProgressLine("COM1 Error writing to comm port!", 0, 0, 0, "", 12), "COM1 Error ");
}

#ifndef _WIN32
// A stream that is no terminal (a pipe through `script`, a serial console
// that does not tell its size) takes the user's COLUMNS, else 80.
TEST(TerminalColumns, WithoutAWindowComesFromColumnsElse80) {
    const char* saved = std::getenv("COLUMNS");
    const std::string keep = saved ? saved : "";
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const std::pair<const char*, int> cases[] = {{"50", 50},   {"132", 132}, {"", 80},
                                                 {"wide", 80}, {"-3", 80},   {nullptr, 80}};
    for (const auto& [columns, expected] : cases) {
        if (columns)
            ::setenv("COLUMNS", columns, 1);
        else
            ::unsetenv("COLUMNS");
        EXPECT_EQ(TerminalColumns(file), expected) << (columns ? columns : "unset");
    }
    std::fclose(file);
    if (saved)
        ::setenv("COLUMNS", keep.c_str(), 1);
    else
        ::unsetenv("COLUMNS");
}
#endif

}  // namespace
}  // namespace kw::cli
