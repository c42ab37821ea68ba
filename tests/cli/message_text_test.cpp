// Texts of the command line's messages: names shown safely, remedies that work.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/port_choice.h"
#include "cli/text.h"

namespace kw::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// raw is what the name holds; shown is its escaped form.
struct PrintableCase {
    const char* name;
    std::string raw;
    std::string shown;
};

class PrintableTest : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableTest, EscapesControlsAndKeepsText) {
    const PrintableCase& c = GetParam();
    EXPECT_EQ(Printable(c.raw), c.shown);
    // The escaped form contains only printable ASCII, and backslashes are not escaped, so a second
    // pass must give back the same string.
    EXPECT_EQ(Printable(Printable(c.raw)), c.shown);  // nothing more the second time
}

// Valid multi-byte UTF-8 is kept whole. C0 controls, DEL and bytes that do not form a valid
// character are escaped one byte at a time as \xHH in upper-case hex; that covers a lone byte, a
// truncated or overlong sequence, and a C1 control even when well encoded. \n, \r and \t keep
// their short forms. The ESC case escapes only the ESC byte; the printable "[31m" after it stays.
INSTANTIATE_TEST_SUITE_P(
    Names, PrintableTest,
    ::testing::Values(
        PrintableCase{"PlainPath", "/home/ann/game 1.bin", "/home/ann/game 1.bin"},
        PrintableCase{"WindowsPathKeepsBackslashes", "C:\\games\\x.rom", "C:\\games\\x.rom"},
        PrintableCase{"EscapeSequence", "e\x1b[31mvil.rom", "e\\x1B[31mvil.rom"},
        PrintableCase{"LineBreaksAndTab", "a\nb\rc\td", "a\\nb\\rc\\td"},
        PrintableCase{"NulAndDel", std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
        PrintableCase{"Utf8Kept", "sp\xc3\xa9l/\xe6\x97\xa5.bin", "sp\xc3\xa9l/\xe6\x97\xa5.bin"},
        PrintableCase{"C1AsUtf8",
                      "a\xc2\x9b"
                      "31m",
                      "a\\xC2\\x9B31m"},
        PrintableCase{"LoneC1Byte",
                      "a\x9b"
                      "31m",
                      "a\\x9B31m"},
        PrintableCase{"TruncatedUtf8", "a\xe6\x97", "a\\xE6\\x97"},
        PrintableCase{"OverlongUtf8", "\xc0\xaf", "\\xC0\\xAF"}),
    [](const auto& p) { return std::string(p.param.name); });

struct RemedyCase {
    const char* name;
    // Aggregate-initialised by position in the cases below; a default {} gives the case where the
    // system cannot tell.
    DeviceAccess access;
    std::string group;                  // JoinableGroup
    std::vector<std::string> contains;  // in the remedy
    std::vector<std::string> lacks;
};

class PermissionRemedyTest : public ::testing::TestWithParam<RemedyCase> {};

// Each remedy starts with the device and "permission denied", whatever the access.
TEST_P(PermissionRemedyTest, NamesTheGroupOnlyWhenJoiningHelps) {
    const RemedyCase& c = GetParam();
    // An empty string means no group that the user could join would help.
    EXPECT_EQ(JoinableGroup(c.access), c.group);
    const std::string remedy = PermissionRemedy("/dev/ttyUSB0", c.access);
    EXPECT_THAT(remedy, HasSubstr("/dev/ttyUSB0: permission denied"));
    for (const auto& text : c.contains) EXPECT_THAT(remedy, HasSubstr(text));
    for (const auto& text : c.lacks) EXPECT_THAT(remedy, Not(HasSubstr(text)));
}

// A usermod command appears only when JoinableGroup names a group. The other known cases point to
// a udev rule, naming the owner where it is shown. An access that cannot be told offers neither.
INSTANTIATE_TEST_SUITE_P(
    Devices, PermissionRemedyTest,
    ::testing::Values(RemedyCase{"GroupMayReadAndWrite",
                                 {true, "root", "dialout", false, true},
                                 "dialout",
                                 {"Join its group dialout", "usermod -aG dialout"},
                                 {"udev"}},
                      RemedyCase{"RootOwnedPrivateDevice",
                                 {true, "root", "root", true, false},
                                 "",
                                 {"udev rule", "KERNEL==\"ttyUSB0\"", "owner root"},
                                 {"usermod"}},
                      RemedyCase{"RootGroupThatMayWrite",
                                 {true, "root", "root", true, true},
                                 "",
                                 {"udev rule"},
                                 {"usermod"}},
                      RemedyCase{"GroupMayOnlyRead",
                                 {true, "ann", "dialout", false, false},
                                 "",
                                 {"would not help", "owner ann", "udev rule"},
                                 {"usermod"}},
                      RemedyCase{"SystemCannotTell", {}, "", {}, {"usermod", "udev"}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kw::cli
