#include "image/rom_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/rom_builder.h"
#include "tests/support/config_texts.h"
#include "tests/support/memory_opener.h"
#include "tests/support/recording_sink.h"

namespace kw {
namespace {

// The image the builder makes of `binarySize` zero bytes and `config`.
std::vector<std::uint8_t> Build(std::size_t binarySize, const std::string& config) {
    test::RecordingSink sink;
    test::MemoryOpener opener;
    opener.Add("game.bin", std::string(binarySize, '\0'));
    opener.Add("game.cfg", config);
    CRomBuilder builder(sink, opener);
    std::vector<std::uint8_t> image(kImageCapacity);
    std::uint32_t length = 0;
    EXPECT_EQ(builder.BuildImage("game.bin", "game.cfg", image.data(), kImageCapacity, &length), 1);
    image.resize(length);
    return image;
}

struct Stretch {
    unsigned first, last;  // blocks
    BlockUse use;
};

// The uses of every block: those of `stretches`, the rest unused.
BlockMap Expected(const std::vector<Stretch>& stretches) {
    BlockMap map;
    for (const Stretch& s : stretches)
        for (unsigned b = s.first; b <= s.last; ++b) map[b] = s.use;
    return map;
}

TEST(MapBlocks, TellsEachBlockItsSegmentAndTheFlagsWithinItsPageRange) {
    struct Case {
        const char* name;
        std::size_t binarySize;
        std::string config;
        std::vector<Stretch> expected;
    };
    const Case cases[] = {
        // A segment under the attribute pages keeps them; a preload segment
        // lands on pages nothing maps; bank switching needs no data.
        {"worked example",
         25088,
         test::kWorkedExample,
         {{0x50, 0x6F, {0, kFlagMapped}},
          {0xD0, 0xDF, {1, kFlagMemAttr}},
          {0x88, 0x88, {2, 0}},
          {0xF0, 0xFF, {-1, kFlagBankSwitch}}}},
        // $5100 - $6EFF: the tables reach from block 1 of page 10 to block 6
        // of page 13; an attribute range ends within its page.
        {"ranges within pages",
         100,
         "[mapping]\n$0000 - $1DFF = $5100\n[memattr]\n$D000 - $D2FF = 2\n",
         {{0x51, 0x6E, {0, kFlagMapped}}, {0xD0, 0xD2, {-1, kFlagMemAttr}}}},
        // Both records fill block $50; the second is loaded last.
        {"overlapping records",
         1024,
         "[mapping]\n$0000 - $00FF = $5000\n$0100 - $01FF = $5000\n",
         {{0x50, 0x50, {1, kFlagMapped}}}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> image = Build(c.binarySize, c.config);
        const ParsedImage parsed = ParseRomImage(image.data(), image.size());
        ASSERT_TRUE(parsed.WellFormed()) << c.name;
        const BlockMap map = MapBlocks(parsed);
        const BlockMap expected = Expected(c.expected);
        for (unsigned b = 0; b < kMapBlocks; ++b) {
            EXPECT_EQ(map[b].segment, expected[b].segment) << c.name << ": block " << b;
            EXPECT_EQ(map[b].flags, expected[b].flags) << c.name << ": block " << b;
        }
    }
}

TEST(MapBlocks, ShowsWhatParsedOfACutImage) {
    std::vector<std::uint8_t> image = Build(25088, test::kWorkedExample);
    image.resize(image.size() - 10);  // into the tables
    const ParsedImage parsed = ParseRomImage(image.data(), image.size());
    ASSERT_FALSE(parsed.hasTables);
    EXPECT_EQ(MapBlocks(parsed),
              Expected({{0x50, 0x6F, {0, 0}}, {0xD0, 0xDF, {1, 0}}, {0x88, 0x88, {2, 0}}}));
}

}  // namespace
}  // namespace kw
