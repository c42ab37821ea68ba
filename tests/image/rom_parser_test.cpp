/*
 * Checks the image parser against images the builder makes. Every builder output must parse as
 * well formed, with matching record lengths, CRCs and page tables, and each deliberate corruption
 * of a two-record image must give exactly one fault at a pinned byte offset and record index.
 * DeclaredImageSize is checked on partial and run-together byte streams, and the text and JSON
 * descriptions on good and bad images. Images come from Build, which runs CRomBuilder over an
 * in-memory binary and config and copies the builder's page tables for comparison.
 */
#include "image/rom_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/rom_builder.h"
#include "tests/support/config_texts.h"
#include "tests/support/memory_opener.h"
#include "tests/support/recording_sink.h"

namespace kw {
namespace {

using test::MemoryOpener;
using test::RecordingSink;

using Bytes = std::vector<std::uint8_t>;

std::string RecordPayload(std::size_t size) {
    std::string bytes(size, '\0');
    // The i >> 9 term shifts the pattern by one at each 512-byte block, so neighbouring blocks
    // hold different data; e.g. byte 0 is 0 and byte 512 is (6656 + 1) & 0xFF = 1.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + (i >> 9)) & 0xFF);
    return bytes;
}

// The image with copies of the builder's 16 attribute bytes, 32 range bytes and segment count,
// taken before the builder goes out of scope.
struct Built {
    Bytes image;
    std::uint8_t attr[16];
    std::uint8_t range[32];
    std::uint32_t segments;
};

// Builds an image in memory; `config` empty takes the size route.
Built Build(const std::string& binary, const std::string& config) {
    RecordingSink sink;
    MemoryOpener opener;
    opener.Add("game.bin", binary);
    opener.Add("game.cfg", config);
    CRomBuilder builder(sink, opener);
    Bytes buffer(kImageCapacity);
    std::uint32_t length = 0;
    // An empty config name selects the size route; the build must return 1 and leave the sink
    // empty, so a good build gives no message.
    EXPECT_EQ(builder.BuildImage("game.bin", config.empty() ? "" : "game.cfg", buffer.data(),
                                 kImageCapacity, &length),
              1);
    EXPECT_TRUE(sink.texts.empty());
    buffer.resize(length);
    Built built{buffer, {}, {}, builder.m_nSegments};
    std::copy(std::begin(builder.m_pageAttr), std::end(builder.m_pageAttr), built.attr);
    std::copy(std::begin(builder.m_pageRange), std::end(builder.m_pageRange), built.range);
    return built;
}

TEST(ParseRomImage, AcceptsEveryImageTheBuilderMakes) {
    struct Case {
        const char* name;
        std::size_t binarySize;
        std::string config;
        std::vector<std::size_t> dataLengths;
    };
    // Data lengths are whole 512-byte blocks of 256 words. Three bytes still take one block, two
    // words at $50FF straddle blocks $50 and $51 and take two, and $0000 - $FFFF takes all 256
    // blocks, 131072 bytes.
    const Case cases[] = {
        {"8192 bytes", 8192, "", {8192}},
        {"16384 bytes", 16384, "", {16384}},
        {"24576 bytes", 24576, "", {16384, 8192}},
        {"32768 bytes", 32768, "", {16384, 8192, 8192}},
        {"one block", 3, "[mapping]\n$0000 - $00FF = $5000\n", {512}},
        {"worked example",
         25088,
         "[mapping]\n$0000 - $1FFF = $5000\n$2000 - $2FFF = $D000\n[memattr]\n$D000 - $DFFF = 2\n"
         "[bankswitch]\n$F000 - $FFFF\n[preload]\n$3000 - $30FF = $8800\n",
         {16384, 8192, 512}},
        {"unaligned segments",
         2048,
         "[mapping]\n$0000 - $007F = $5080\n$0080 - $00FF = $6000\n[preload]\n$0100 - $03FF = "
         "$7040\n",
         {512, 512, 2048}},
        {"one word past a block edge", 16, "[mapping]\n$0000 - $0001 = $50FF\n", {1024}},
        {"whole address space", 1000, "[mapping]\n$0000 - $FFFF = $0000\n", {131072}},
        {"twenty segments", 20 * 512, test::Entries("[mapping]", 20, 0x1000),
         std::vector<std::size_t>(20, 512)},
    };
    for (const Case& c : cases) {
        const Built built = Build(RecordPayload(c.binarySize), c.config);
        const ParsedImage parsed = ParseRomImage(built.image.data(), built.image.size());
        // Each builder image must parse with no fault, with header byte 0xA8, every record CRC
        // good, tables equal to the builder's and a declared size equal to its real size.
        EXPECT_TRUE(parsed.WellFormed()) << c.name << '\n' << DescribeImage(parsed);
        EXPECT_EQ(parsed.size, built.image.size());
        EXPECT_EQ(parsed.header, 0xA8);
        ASSERT_EQ(parsed.records.size(), c.dataLengths.size()) << c.name;
        for (std::size_t r = 0; r < c.dataLengths.size(); ++r) {
            EXPECT_EQ(parsed.records[r].dataLength, c.dataLengths[r]) << c.name << ": record " << r;
            EXPECT_TRUE(parsed.records[r].CrcGood()) << c.name << ": record " << r;
        }
        ASSERT_TRUE(parsed.hasTables) << c.name;
        EXPECT_TRUE(std::equal(std::begin(built.attr), std::end(built.attr), parsed.pageAttr));
        EXPECT_TRUE(std::equal(std::begin(built.range), std::end(built.range), parsed.pageRange));
        EXPECT_TRUE(parsed.TableCrcGood()) << c.name;
        EXPECT_EQ(DeclaredImageSize(built.image.data(), built.image.size()), built.image.size())
            << c.name;
    }
}

TEST(ParseRomImage, PagesReadBackFromTheTables) {
    // $5100 - $6EFF: pages 10 to 13, from block 1 of page 10 to block 6 of page 13
    const Built built = Build(RecordPayload(100), "[mapping]\n$0000 - $1DFF = $5100\n");
    const ParsedImage parsed = ParseRomImage(built.image.data(), built.image.size());
    ASSERT_TRUE(parsed.WellFormed());
    // Pages are 2048 words of eight blocks, 32 in all: $5100 >> 11 is 10 and ($5100 >> 8) & 7 is
    // 1, while $6EFF >> 11 is 13 and ($6EFF >> 8) & 7 is 6. Unmarked pages read back as flags 0
    // and blocks 0 to 7.
    for (unsigned page = 0; page < 32; ++page) {
        EXPECT_EQ(parsed.PageFlags(page), page >= 10 && page <= 13 ? 1 : 0) << page;
        EXPECT_EQ(parsed.PageFirstBlock(page), page == 10 ? 1 : 0) << page;
        EXPECT_EQ(parsed.PageLastBlock(page), page == 13 ? 6 : 7) << page;
    }
}

// Two records: the first at offset 3 (16388 bytes), the second at 16391 (8196
// bytes), the tables at 24587, the table CRC at 24635; 24637 bytes in all.
const Bytes& TwoRecordImage() {
    // Built once and shared; each case copies it before changing it.
    static const Bytes image = Build(RecordPayload(24576), "").image;
    return image;
}
// A record is two address bytes, its data and two CRC bytes, so the first record, which starts at
// offset 3 after the header byte, count and complement, is 16384 + 4 long. The tables are 16
// attribute bytes, 32 range bytes and a two-byte CRC.
constexpr std::size_t kSecond = 3 + 16388;
constexpr std::size_t kTables = kSecond + 8196;
constexpr std::size_t kImageSize = kTables + 50;

// Offset and record give where the single expected fault must be reported; record -1 means a fault
// in no record.
struct Corruption {
    const char* name;
    std::function<void(Bytes&)> apply;
    std::size_t offset;
    int record;
};

TEST(ParseRomImage, RejectsCorruptedImagesPrecisely) {
    ASSERT_EQ(TwoRecordImage().size(), kImageSize);
    auto cut = [](std::size_t size) { return [size](Bytes& b) { b.resize(size); }; };
    auto set = [](std::size_t at, std::uint8_t v) { return [at, v](Bytes& b) { b[at] = v; }; };
    auto flip = [](std::size_t at) { return [at](Bytes& b) { b[at] ^= 0x01; }; };
    // Count and complement must sum to 0xFF, here 2 and 0xFD. A changed data or address byte keeps
    // the record's length, so the fault lands on that record's stored CRC; a changed table byte
    // lands on the table CRC at kTables + 48.
    const Corruption cases[] = {
        {"empty", cut(0), 0, -1},
        {"header only", cut(1), 1, -1},
        {"no count check", cut(2), 2, -1},
        {"bad header byte", set(0, 0xA9), 0, -1},
        {"count does not match its complement", set(2, 0xFE), 2, -1},
        {"count and complement both changed",
         [](Bytes& b) {
             // A consistent count of 3 sends the parser past the second record into the table
             // bytes as record 2, and the fault falls at the image end.
             b[1] = 3;
             b[2] = 0xFC;
         },
         kImageSize, 2},
        {"no records",
         [](Bytes& b) {
             // Zero records, and more than 20 (21 with complement 0xEA), are both refused at the
             // count byte.
             b[1] = 0;
             b[2] = 0xFF;
         },
         1, -1},
        {"more than 20 records",
         [](Bytes& b) {
             b[1] = 21;
             b[2] = 0xEA;
         },
         1, -1},
        {"first record truncated", cut(3 + 1000), 3 + 1000, 0},
        {"second record's address bytes missing", cut(kSecond + 1), kSecond + 1, 1},
        {"second record's CRC missing", cut(kSecond + 8195), kSecond + 8195, 1},
        {"tables truncated", cut(kImageSize - 10), kImageSize - 10, -1},
        {"table CRC missing", cut(kImageSize - 1), kImageSize - 1, -1},
        {"data byte of the second record", flip(kSecond + 2 + 4000), kSecond + 2 + 8192, 1},
        {"stored CRC of the first record", flip(3 + 2 + 16384 + 1), 3 + 2 + 16384, 0},
        {"address bytes of the first record",
         [](Bytes& b) {
             b[3] = 0x51;
             b[4] = 0x70;
         },
         3 + 2 + 16384, 0},
        {"attribute byte", flip(kTables + 5), kTables + 48, -1},
        {"table CRC", flip(kImageSize - 2), kTables + 48, -1},
        {"trailing bytes",
         [](Bytes& b) {
             b.insert(b.end(), {0, 0, 0});
         },
         kImageSize, -1},
        {"end block below start block", set(kSecond + 1, 0xCF), kSecond + 1, 1},
        {"record longer than the image", set(kSecond + 1, 0xFF), kImageSize, 1},
    };
    // Each case starts from a fresh copy, and exactly one fault must result, so a corruption is
    // not reported again by later checks.
    for (const Corruption& c : cases) {
        Bytes image = TwoRecordImage();
        c.apply(image);
        const ParsedImage parsed = ParseRomImage(image.data(), image.size());
        EXPECT_FALSE(parsed.WellFormed()) << c.name;
        ASSERT_EQ(parsed.faults.size(), 1u) << c.name << '\n' << DescribeImage(parsed);
        EXPECT_EQ(parsed.faults[0].offset, c.offset) << c.name << ": " << parsed.faults[0].what;
        EXPECT_EQ(parsed.faults[0].record, c.record) << c.name << ": " << parsed.faults[0].what;
        EXPECT_FALSE(parsed.faults[0].what.empty()) << c.name;
    }
}

// The length an image declares, from the bytes that have arrived so far:
// what tells back-to-back images apart on a line.
TEST(DeclaredImageSize, KnownOnceTheLastRecordsAddressBytesAreIn) {
    auto cut = [](std::size_t size) { return [size](Bytes& b) { b.resize(size); }; };
    auto set = [](std::size_t at, std::uint8_t v) { return [at, v](Bytes& b) { b[at] = v; }; };
    struct Case {
        const char* name;
        std::function<void(Bytes&)> apply;
        std::optional<std::size_t> declared;
    };
    // The size comes from the count and each record's address bytes: (end - start + 1) * 512 data
    // plus 4 per record, plus 3 and 50. The second record spans 16 blocks, so an end block of
    // start + 23 adds 8 blocks, 4096 bytes. CRCs and the header byte are not consulted, and bytes
    // past the declared end are ignored.
    const Case cases[] = {
        {"whole image", [](Bytes&) {}, kImageSize},
        {"the next image behind it",
         [](Bytes& b) { b.insert(b.end(), TwoRecordImage().begin(), TwoRecordImage().end()); },
         kImageSize},
        {"second record's address bytes in", cut(kSecond + 2), kImageSize},
        {"second record's end block missing", cut(kSecond + 1), std::nullopt},
        {"first record's data arriving", cut(3 + 1000), std::nullopt},
        {"header only", cut(2), std::nullopt},
        {"count does not match its complement", set(2, 0xFE), std::nullopt},
        {"no records",
         [](Bytes& b) {
             b[1] = 0;
             b[2] = 0xFF;
         },
         std::nullopt},
        {"more than 20 records",
         [](Bytes& b) {
             b[1] = 21;
             b[2] = 0xEA;
         },
         std::nullopt},
        {"end block below start block", set(kSecond + 1, 0xCF), std::nullopt},
        {"second record 8 blocks longer",
         [](Bytes& b) { b[kSecond + 1] = static_cast<std::uint8_t>(b[kSecond] + 16 + 7); },
         kImageSize + 8 * 512},
        {"bad CRC of a record", set(kSecond + 2 + 8192, 0x00), kImageSize},
        {"bad header byte", set(0, 0xA9), kImageSize},
    };
    for (const Case& c : cases) {
        Bytes image = TwoRecordImage();
        c.apply(image);
        EXPECT_EQ(DeclaredImageSize(image.data(), image.size()), c.declared) << c.name;
    }
}

// A one-record image of 3 + 516 + 50 = 569 bytes, cut at every length: the lone fault must sit
// exactly at the cut, and any declared size must be the full one.
TEST(ParseRomImage, EveryTruncationIsRejectedWhereTheBytesEnd) {
    const Bytes image = Build("abc", "[mapping]\n$0000 - $00FF = $5000\n").image;
    ASSERT_EQ(image.size(), 569u);
    for (std::size_t size = 0; size < image.size(); ++size) {
        const ParsedImage parsed = ParseRomImage(image.data(), size);
        ASSERT_EQ(parsed.faults.size(), 1u) << size;
        EXPECT_EQ(parsed.faults[0].offset, size);
        const std::optional<std::size_t> declared = DeclaredImageSize(image.data(), size);
        EXPECT_TRUE(!declared || *declared == image.size()) << size;
    }
}

TEST(DescribeImage, NamesTheFaultAndTheVerdict) {
    Bytes image = TwoRecordImage();
    const ParsedImage good = ParseRomImage(image.data(), image.size());
    EXPECT_NE(DescribeImage(good).find("well-formed"), std::string::npos);
    EXPECT_NE(DescribeImageJson(good).find("\"wellFormed\":true"), std::string::npos);

    // Spoiling the table CRC must turn the verdict to MALFORMED and name the fault's offset,
    // kTables + 48.
    image[kImageSize - 2] ^= 0xFF;
    const ParsedImage bad = ParseRomImage(image.data(), image.size());
    const std::string text = DescribeImage(bad);
    EXPECT_NE(text.find("MALFORMED"), std::string::npos) << text;
    EXPECT_NE(text.find("offset " + std::to_string(kTables + 48)), std::string::npos) << text;
    EXPECT_NE(DescribeImageJson(bad).find("\"wellFormed\":false"), std::string::npos);
}

// The JSON numbers records as the text does, from 1: each record, and the
// record a fault is in (null for a fault in none).
TEST(RomDescribeTest, JsonNumbersRecordsAsTheTextDoes) {
    Bytes image = TwoRecordImage();
    // Faults carry zero-based records, but both outputs number them from 1. Record entries give
    // the record before the offset, and fault entries give the offset first.
    image[kSecond + 2 + 8192] ^= 0xFF;  // the second record's stored CRC
    image[kImageSize - 2] ^= 0xFF;      // the tables' CRC
    const ParsedImage bad = ParseRomImage(image.data(), image.size());
    const std::string text = DescribeImage(bad);
    const std::string json = DescribeImageJson(bad);
    EXPECT_NE(text.find("fault at offset " + std::to_string(kSecond + 2 + 8192) + ": record 2:"),
              std::string::npos)
        << text;
    EXPECT_NE(json.find("{\"record\":1,\"offset\":3,"), std::string::npos) << json;
    EXPECT_NE(json.find("{\"record\":2,\"offset\":" + std::to_string(kSecond) + ","),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"offset\":" + std::to_string(kSecond + 2 + 8192) + ",\"record\":2,"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(",\"record\":null,\"what\":\"table CRC"), std::string::npos) << json;
}

}  // namespace
}  // namespace kw
