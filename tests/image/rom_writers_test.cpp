/*
 * Tests the builder's low-level writers: MarkRange, which records a word address range in the page
 * tables, WriteAttributeTables, which writes those tables with a CRC, WriteSegment, which copies
 * file bytes into a record, and EmitSegment. The fixture fills the buffer with kSentinel so bytes
 * a writer left alone show. Attribute byte i holds page 2i's flags in its low nibble and page
 * 2i+1's in its high one. Range byte page/2, plus 16 for odd pages, holds the first block in its
 * high nibble and the last in its low one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "image/rom_builder.h"
#include "tests/support/memory_opener.h"
#include "tests/support/range_mark.h"
#include "tests/support/recording_sink.h"

namespace kw {
namespace {

using test::kSentinel;
using test::Mark;
using test::MemoryOpener;
using test::RecordingSink;

class RomWritersTest : public ::testing::Test {
  protected:
    RecordingSink sink;
    MemoryOpener opener;
    CRomBuilder builder{sink, opener};
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kImageCapacity, kSentinel);

    std::vector<std::uint8_t> Tables() {
        std::int32_t position = 0;
        builder.WriteAttributeTables(buffer.data(), position);
        EXPECT_EQ(position, 50);
        return {buffer.begin(), buffer.begin() + 50};
    }
};

// Fresh tables are 16 zero attribute bytes and 32 range bytes of 0x07, blocks 0 to 7, then CRC
// 0xD2A0 high byte first. They go at the given position, here 7, which advances by 50.
TEST_F(RomWritersTest, FreshBuilderHasEmptyMapAndTablesWithKnownCrc) {
    EXPECT_EQ(builder.m_nSegments, 0u);
    std::int32_t position = 7;
    builder.WriteAttributeTables(buffer.data(), position);
    EXPECT_EQ(position, 57);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(buffer[static_cast<std::size_t>(i)], kSentinel);
    for (int i = 7; i < 23; ++i) EXPECT_EQ(buffer[static_cast<std::size_t>(i)], 0x00) << i;
    for (int i = 23; i < 55; ++i) EXPECT_EQ(buffer[static_cast<std::size_t>(i)], 0x07) << i;
    EXPECT_EQ(buffer[55], 0xD2);
    EXPECT_EQ(buffer[56], 0xA0);
    EXPECT_EQ(buffer[57], kSentinel);
}

// attr and range list only the bytes that differ from a fresh builder's.
struct MarkCase {
    const char* name;
    std::vector<Mark> marks;
    std::map<int, std::uint8_t> attr;   // bytes not listed stay 0x00
    std::map<int, std::uint8_t> range;  // bytes not listed stay 0x07
};

TEST_F(RomWritersTest, MarkRangeSetsFlagsAndBlocks) {
    // Start blocks are ORed in, and end blocks overwritten: $5100 then $5200 give page 10 a first
    // block of 1 | 2 = 3, while of two ranges ending in blocks 4 and 2 the later wins. $5100 -
    // $5900 writes page 11's range byte 0x01 but sets its flag only once the end is $5901.
    const MarkCase cases[] = {
        {"tail pages, inner blocks",
         {{0x5100, 0x6EFF, 1}},
         {{5, 0x11}, {6, 0x11}},
         {{5, 0x17}, {22, 0x06}}},
        {"two words across a page edge",
         {{0x57FF, 0x5800, 1}},
         {{5, 0x01}},
         {{5, 0x77}, {21, 0x00}}},
        {"end on first word of next page",
         {{0x5100, 0x5900, 1}},
         {{5, 0x01}},
         {{5, 0x17}, {21, 0x01}}},
        {"end one word further", {{0x5100, 0x5901, 1}}, {{5, 0x11}}, {{5, 0x17}, {21, 0x01}}},
        {"start equals end, block 0", {{0x5000, 0x5000, 1}}, {}, {{5, 0x00}}},
        {"start equals end, block 1", {{0x5100, 0x5100, 1}}, {}, {{5, 0x11}}},
        {"start above end", {{0x6000, 0x5000, 1}}, {}, {{5, 0x00}}},
        {"last page stops at the wrap", {{0xF800, 0xFFFF, 8}}, {{15, 0x80}}, {}},
        {"whole space",
         {{0x0000, 0xFFFF, 1}},
         {{0, 0x11},
          {1, 0x11},
          {2, 0x11},
          {3, 0x11},
          {4, 0x11},
          {5, 0x11},
          {6, 0x11},
          {7, 0x11},
          {8, 0x11},
          {9, 0x11},
          {10, 0x11},
          {11, 0x11},
          {12, 0x11},
          {13, 0x11},
          {14, 0x11},
          {15, 0x11}},
         {}},
        {"flags and start blocks are ORed",
         {{0x5100, 0x5FFF, 1}, {0x5200, 0x5FFF, 3}},
         {{5, 0x33}},
         {{5, 0x37}}},
        {"last range ending in a page wins",
         {{0x5000, 0x54FF, 1}, {0x5000, 0x52FF, 1}},
         {{5, 0x01}},
         {{5, 0x02}}},
        {"the other order", {{0x5000, 0x52FF, 1}, {0x5000, 0x54FF, 1}}, {{5, 0x01}}, {{5, 0x04}}},
    };
    for (const MarkCase& c : cases) {
        CRomBuilder b(sink, opener);
        for (const Mark& m : c.marks) b.MarkRange(m.start, m.end, m.flags);
        for (int i = 0; i < 16; ++i) {
            auto it = c.attr.find(i);
            EXPECT_EQ(b.m_pageAttr[i], it == c.attr.end() ? 0x00 : it->second)
                << c.name << ": attribute byte " << i;
        }
        for (int i = 0; i < 32; ++i) {
            auto it = c.range.find(i);
            EXPECT_EQ(b.m_pageRange[i], it == c.range.end() ? 0x07 : it->second)
                << c.name << ": range byte " << i;
        }
    }
}

// Pins the table CRC for one to four ranges, so any change to table layout or CRC shows.
TEST_F(RomWritersTest, DefaultLayoutTablesHaveTheirCrc) {
    struct Case {
        std::vector<Mark> marks;
        std::uint8_t crcHigh, crcLow;
    };
    const Mark a{0x5000, 0x5FFF, 1}, ab{0x5000, 0x6FFF, 1}, d{0xD000, 0xDFFF, 1},
        f{0xF000, 0xFFFF, 1};
    const Case cases[] = {
        {{a}, 0x70, 0x4C},
        {{ab}, 0x1A, 0x23},
        {{ab, d}, 0x6E, 0x80},
        {{ab, d, f}, 0xBF, 0x94},
    };
    for (const Case& c : cases) {
        CRomBuilder b(sink, opener);
        for (const Mark& m : c.marks) b.MarkRange(m.start, m.end, m.flags);
        std::int32_t position = 0;
        b.WriteAttributeTables(buffer.data(), position);
        EXPECT_EQ(buffer[48], c.crcHigh) << c.marks.size() << " ranges";
        EXPECT_EQ(buffer[49], c.crcLow) << c.marks.size() << " ranges";
    }
}

// A record holds the high bytes of start and end, size data bytes and a CRC high byte first, so
// position grows by size + 4. Past the file's three bytes the data is zero filled.
TEST_F(RomWritersTest, WriteSegmentZeroFillsPastTheEndOfTheFile) {
    MemoryFile file("abc");
    std::int32_t position = 3;
    ASSERT_EQ(builder.WriteSegment(file, buffer.data(), position, 0x5000, 0x5FFF, 8192), 1);
    EXPECT_EQ(position, 3 + 8196);
    const std::uint8_t head[] = {0x50, 0x5F, 0x61, 0x62, 0x63};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(buffer[3 + i], head[i]) << i;
    for (std::size_t i = 8; i < 3 + 8194; ++i) ASSERT_EQ(buffer[i], 0x00) << i;
    EXPECT_EQ(buffer[3 + 8194], 0x5B);
    EXPECT_EQ(buffer[3 + 8195], 0x83);
    EXPECT_EQ(buffer[3 + 8196], kSentinel);
    EXPECT_TRUE(sink.texts.empty());
}

// Data is copied unchanged after the two address bytes; the CRC is pinned for three 8192-byte
// files.
TEST_F(RomWritersTest, WriteSegmentRecordCrcOfFullFiles) {
    struct Case {
        const char* name;
        std::string bytes;
        std::uint8_t crcHigh, crcLow;
    };
    std::string counting(8192, '\0');
    for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<char>(i & 0xFF);
    const Case cases[] = {
        {"zeros", std::string(8192, '\0'), 0xC2, 0xEA},
        {"ones", std::string(8192, '\xFF'), 0xF2, 0x89},
        {"i mod 256", counting, 0xF3, 0x11},
    };
    for (const Case& c : cases) {
        MemoryFile file(c.bytes);
        std::int32_t position = 0;
        ASSERT_EQ(builder.WriteSegment(file, buffer.data(), position, 0x5000, 0x5FFF, 8192), 1);
        EXPECT_EQ(std::string(buffer.begin() + 2, buffer.begin() + 8194), c.bytes) << c.name;
        EXPECT_EQ(buffer[8194], c.crcHigh) << c.name;
        EXPECT_EQ(buffer[8195], c.crcLow) << c.name;
    }
}

// Each call reads on from where the file stands: the records take 0123, then 456789 with two fill
// zeros, and the fill does not move the file past its 10 bytes.
TEST_F(RomWritersTest, WriteSegmentContinuesWhereTheFileStands) {
    MemoryFile file("0123456789");
    std::int32_t position = 0;
    ASSERT_EQ(builder.WriteSegment(file, buffer.data(), position, 0x5000, 0x50FF, 4), 1);
    ASSERT_EQ(builder.WriteSegment(file, buffer.data(), position, 0x6000, 0x60FF, 8), 1);
    EXPECT_EQ(position, 8 + 12);
    EXPECT_EQ(std::string(buffer.begin() + 2, buffer.begin() + 6), "0123");
    EXPECT_EQ(buffer[8], 0x60);
    EXPECT_EQ(std::string(buffer.begin() + 10, buffer.begin() + 18), std::string("456789\0\0", 8));
    EXPECT_EQ(file.GetPosition(), 10u);
}

// Start equal to end or above it is refused with 0, leaving position, file, buffer and sink
// unchanged.
TEST_F(RomWritersTest, WriteSegmentRefusesStartNotBelowEnd) {
    for (auto [start, end] : {std::pair{0x5000, 0x5000}, std::pair{0x6000, 0x5FFF}}) {
        MemoryFile file("abc");
        std::int32_t position = 11;
        EXPECT_EQ(
            builder.WriteSegment(file, buffer.data(), position, static_cast<std::uint16_t>(start),
                                 static_cast<std::uint16_t>(end), 512),
            0);
        EXPECT_EQ(position, 11);
        EXPECT_EQ(file.GetPosition(), 0u);
        for (std::uint8_t byte : buffer) ASSERT_EQ(byte, kSentinel);
    }
    EXPECT_TRUE(sink.texts.empty());
}

// A read failing at file byte 5 returns 0 and reports the cause through the sink. Position stays
// at 3, but the address byte and the five bytes read remain in the buffer.
TEST_F(RomWritersTest, WriteSegmentReadErrorShowsTheCauseAndKeepsThePosition) {
    MemoryFile file("0123456789");
    file.FailReadAt(5, kCauseHardIO);
    std::int32_t position = 3;
    EXPECT_EQ(builder.WriteSegment(file, buffer.data(), position, 0x5000, 0x50FF, 512), 0);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(sink.texts, std::vector<std::string>{"There was a hardware error."});
    EXPECT_EQ(buffer[3], 0x50);
    EXPECT_EQ(std::string(buffer.begin() + 5, buffer.begin() + 10), "01234");
    EXPECT_EQ(buffer[10], kSentinel);  // nothing stored for the failed byte or after it
}

// EmitSegment marks pages only on success: start above end leaves page 10 clear, while $5000 -
// $5FFF sets pages 10 and 11.
TEST_F(RomWritersTest, EmitSegmentMarksOnlyWhatItWrote) {
    MemoryFile file(std::string(8192, 'x'));
    std::int32_t position = 0;
    EXPECT_EQ(builder.EmitSegment(file, buffer.data(), position, 0x6000, 0x5000, 8192, 1), 0);
    EXPECT_EQ(builder.m_pageAttr[5], 0x00);
    EXPECT_EQ(builder.m_pageRange[5], 0x07);
    EXPECT_EQ(builder.EmitSegment(file, buffer.data(), position, 0x5000, 0x5FFF, 8192, 1), 1);
    EXPECT_EQ(builder.m_pageAttr[5], 0x11);
    EXPECT_EQ(position, 8196);
}

}  // namespace
}  // namespace kw
