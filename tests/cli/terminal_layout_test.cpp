// Fitting rows to a terminal without one: names cut in the middle keeping
// their end, cuts that keep names apart, fields dropped from the end, and
// rows limited to a height with one row left for the rest.
#include <gtest/gtest.h>

#include "cli/text.h"

namespace kw::cli {
namespace {

// Three bytes but one column: in EndOnly, "/dev/pts/16" cut to 8 columns is this mark and the 7
// columns of "/pts/16".
const std::string kEllipsis = "\xe2\x80\xa6";  // …

// ---- one name in a column ----

struct CutCase {
    const char* name;
    std::string text;
    // The width the cut must fit; the test checks the result's display width against it as well as
    // its text.
    std::size_t columns;
    // Columns kept from the start before the mark, 0 keeping only the end: in HeadAndEnd,
    // "/dev/ttyUSB10" (13 columns) in 10 with a head of 3 gives "/de", the mark and the last 6
    // columns.
    std::size_t head;
    std::string cut;
};

class CutMiddleTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutMiddleTest, KeepsTheEndAndFitsTheColumns) {
    const CutCase& c = GetParam();
    const std::string cut = CutMiddle(c.text, c.columns, c.head);
    EXPECT_EQ(cut, c.cut);
    EXPECT_LE(DisplayWidth(cut), c.columns);
}

// A head as wide as the columns turns the cut into one at the end, 7 columns and the mark making
// 8; four two-column characters (8 columns) in 4 leave the mark and one of them, 3 columns, since
// a second would make 5.
INSTANTIATE_TEST_SUITE_P(
    Names, CutMiddleTest,
    ::testing::Values(CutCase{"FitsAsItIs", "/dev/pts/16", 11, 0, "/dev/pts/16"},
                      CutCase{"EndOnly", "/dev/pts/16", 8, 0, kEllipsis + "/pts/16"},
                      CutCase{"HeadAndEnd", "/dev/ttyUSB10", 10, 3, "/de" + kEllipsis + "yUSB10"},
                      CutCase{"HeadAsWideAsTheColumnCutsTheEnd", "the port did not answer", 8, 8,
                              "the por" + kEllipsis},
                      CutCase{"OneColumn", "/dev/pts/16", 1, 0, kEllipsis},
                      CutCase{"NoColumn", "/dev/pts/16", 0, 0, ""},
                      // 端口端口: a wide character that would not fit goes whole.
                      CutCase{"WideCharacters", "\xe7\xab\xaf\xe5\x8f\xa3\xe7\xab\xaf\xe5\x8f\xa3",
                              4, 0, kEllipsis + "\xe5\x8f\xa3"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- a column of names: different names stay different ----

struct DistinctCase {
    const char* name;
    std::vector<std::string> names;
    std::size_t columns;
};

class DistinctCutsTest : public ::testing::TestWithParam<DistinctCase> {};

TEST_P(DistinctCutsTest, NoTwoDifferentNamesReadAlike) {
    const DistinctCase& c = GetParam();
    // Names that are equal may share a cut, as in SameNamesTwice; only names that differ must come
    // out different.
    const std::vector<std::string> cuts = DistinctCuts(c.names, c.columns);
    ASSERT_EQ(cuts.size(), c.names.size());
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        EXPECT_LE(DisplayWidth(cuts[i]), c.columns) << cuts[i];
        for (std::size_t j = i + 1; j < cuts.size(); ++j)
            if (c.names[i] != c.names[j]) EXPECT_NE(cuts[i], cuts[j]) << c.names[i];
    }
}

// Names before + i + after for every i from `from` to `to` inclusive: ("/dev/pts/", "", 1, 16)
// makes sixteen, and from above to makes none.
std::vector<std::string> Numbered(const std::string& before, const std::string& after, int from,
                                  int to) {
    std::vector<std::string> names;
    for (int i = from; i <= to; ++i) names.push_back(before + std::to_string(i) + after);
    return names;
}

// In DifferInTheMiddle and DifferAtTheStart the digits that tell names apart lie further from the
// end than 12 columns reach, so a cut keeping only the end would make them all alike.
INSTANTIATE_TEST_SUITE_P(
    Columns, DistinctCutsTest,
    ::testing::Values(
        // What once read "/dev/pts/1" sixteen times in 40 columns.
        DistinctCase{"PseudoTerminals", Numbered("/dev/pts/", "", 1, 16), 10},
        DistinctCase{"DifferInTheMiddle", Numbered("usb-FTDI_FT232R_A", "BI-if00-port0", 10, 16),
                     12},
        DistinctCase{"DifferAtTheStart", Numbered("", "-usb-FTDI_FT232R_USB_UART-if00", 10, 16),
                     12},
        DistinctCase{"SameNamesTwice", {"/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB1"}, 6}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DistinctCuts, KeepsTheEndOfPseudoTerminals) {
    // Names that differ in their last characters keep only the end, as CutMiddle's EndOnly does,
    // with nothing of "/dev".
    EXPECT_EQ(DistinctCuts({"/dev/pts/10", "/dev/pts/16"}, 8),
              (std::vector<std::string>{kEllipsis + "/pts/10", kEllipsis + "/pts/16"}));
}

// ---- the fields after the names ----

struct FieldsCase {
    const char* name;
    std::size_t columns;
    std::string line;
};

class FitFieldsTest : public ::testing::TestWithParam<FieldsCase> {};

TEST_P(FitFieldsTest, DropsWholeFieldsFromTheEnd) {
    // The fields are 4, 12 and 9 columns wide and joined by two spaces: 4+2+12+2+9 = 29, so 29
    // columns hold all with none free, 28 drops the last (18 left), 17 keeps only the first and 3
    // cuts the first itself.
    EXPECT_EQ(FitFields({" 36%", "   2.3 KiB/s", "0:03 left"}, GetParam().columns),
              GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, FitFieldsTest,
    ::testing::Values(FieldsCase{"All", 40, " 36%     2.3 KiB/s  0:03 left"},
                      FieldsCase{"AllExactly", 29, " 36%     2.3 KiB/s  0:03 left"},
                      FieldsCase{"NoTimeLeft", 28, " 36%     2.3 KiB/s"},
                      FieldsCase{"PercentAlone", 17, " 36%"}, FieldsCase{"PercentCut", 3, " 36"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- rows in a height ----

struct HeightCase {
    const char* name;
    // Lower ranks are shown first; rows of equal rank keep their order.
    std::vector<int> rank;
    std::size_t height;
    // Indices of the rows shown, in row order, not rank order.
    std::vector<std::size_t> shown;
};

class RowsThatFitTest : public ::testing::TestWithParam<HeightCase> {};

TEST_P(RowsThatFitTest, LeavesOneRowForTheRest) {
    EXPECT_EQ(RowsThatFit(GetParam().rank, GetParam().height), GetParam().shown);
}

// When rows outnumber the height, height - 1 rows show and one is left for the rest: four alike
// rows in 3 show two, and in FirstRankedInTheirOrder 3 of 5 show, the two of rank 0 and the one of
// rank 1, listed by index; rows that all fit need no such row.
INSTANTIATE_TEST_SUITE_P(
    Heights, RowsThatFitTest,
    ::testing::Values(HeightCase{"AllFit", {3, 3, 3}, 3, {0, 1, 2}},
                      HeightCase{"InOrderWhenAlike", {3, 3, 3, 3}, 3, {0, 1}},
                      HeightCase{"FirstRankedInTheirOrder", {3, 0, 2, 0, 1}, 4, {1, 3, 4}},
                      HeightCase{"OnlyTheSummary", {0, 0}, 1, {}},
                      HeightCase{"NoHeight", {0, 0}, 0, {}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kw::cli
