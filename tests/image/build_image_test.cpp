/*
 * Tests CRomBuilder::BuildImage, which turns a binary, and optionally a configuration, into an
 * image in the caller's buffer. It reads files through a MemoryOpener of in-memory files and
 * reports through a RecordingSink that keeps each message and detail. Three routes are covered. A
 * .rom name is copied unchanged. A binary without usable segments is cut by its size into fixed
 * records. A configuration's [mapping] and [preload] entries choose the records. ExpectedImage
 * rebuilds the layout independently, and the fixture's sentinel-filled buffer and untouched length
 * show exactly what each build, successful or failed, wrote.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/crc16.h"
#include "image/rom_builder.h"
#include "tests/support/config_texts.h"
#include "tests/support/memory_opener.h"
#include "tests/support/range_mark.h"
#include "tests/support/recording_notes.h"
#include "tests/support/recording_sink.h"

namespace kw {
namespace {

using test::kSentinel;
using test::Mark;
using test::MemoryOpener;
using test::RecordingSink;

// Any failed build must leave the length as it was. A value of 0 could not serve here, because it
// is a valid length: an empty .rom gives it.
constexpr std::uint32_t kLengthUntouched = 0xDEADBEEF;
// Room past the capacity shows any write beyond it.
constexpr std::size_t kSlack = 4096;

// Byte i is (i + seed * (i / 256)) mod 256. Seed 0 gives i mod 256. Seed 5 at i = 300 gives (300 +
// 5) mod 256 = 49, so different seeds differ from the second 256-byte run on.
std::string Pattern(std::size_t size, unsigned seed = 0) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i + seed * (i >> 8)) & 0xFF);
    return bytes;
}

// One record as it must stand in the image; `data` includes any zero padding.
struct Record {
    // Only the high byte of start and end is written, so a record always covers whole 256-address
    // blocks. $5080 and $5000 give the same header byte.
    std::uint16_t start;
    std::uint16_t end;
    std::string data;
};

// The CRC covers everything from `from` to the end and is appended high byte first. For a record
// that is its two address bytes and its data, not the image header before it.
void AppendCrc(std::vector<std::uint8_t>& out, std::size_t from) {
    const std::uint16_t crc = Crc16::Of(out.data() + from, out.size() - from);
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
}

// The image a set of records and marks must give.
std::vector<std::uint8_t> ExpectedImage(const std::vector<Record>& records,
                                        const std::vector<Mark>& marks) {
    // This builder is used only for its page tables. MarkRange fills m_pageAttr and m_pageRange as
    // a real build would for the same marks.
    RecordingSink sink;
    MemoryOpener opener;
    CRomBuilder tables(sink, opener);
    for (const Mark& m : marks) tables.MarkRange(m.start, m.end, m.flags);
    // The record count and its complement follow the leading 0xA8. For example, 20 records give
    // 0x14 and 0xEB. The cast keeps only the low 8 bits of the count.
    const auto n = static_cast<std::uint8_t>(records.size());
    std::vector<std::uint8_t> out{0xA8, n, static_cast<std::uint8_t>(n ^ 0xFF)};
    for (const Record& r : records) {
        const std::size_t from = out.size();
        out.push_back(static_cast<std::uint8_t>(r.start >> 8));
        out.push_back(static_cast<std::uint8_t>(r.end >> 8));
        out.insert(out.end(), r.data.begin(), r.data.end());
        AppendCrc(out, from);
    }
    // The 16 attribute bytes and 32 range bytes get one CRC of their own. The tail therefore adds
    // 50 bytes to every built image.
    const std::size_t from = out.size();
    out.insert(out.end(), std::begin(tables.m_pageAttr), std::end(tables.m_pageAttr));
    out.insert(out.end(), std::begin(tables.m_pageRange), std::end(tables.m_pageRange));
    AppendCrc(out, from);
    return out;
}

std::string Zeros(std::size_t n) { return std::string(n, '\0'); }

class BuildImageTest : public ::testing::Test {
  protected:
    RecordingSink sink;
    MemoryOpener opener;
    CRomBuilder builder{sink, opener};
    // The buffer is kSlack bytes larger than the capacity and filled with kSentinel. A write past
    // the capacity, or any write by a failed build, then shows as a changed byte.
    std::vector<std::uint8_t> buffer =
        std::vector<std::uint8_t>(kImageCapacity + kSlack, kSentinel);
    std::uint32_t length = kLengthUntouched;

    // Builds with the fixture's builder, opener and buffer. The capacity argument lets a test
    // shrink the room to probe the limit.
    int Build(const std::string& binary, const std::string& config = "",
              std::uint32_t capacity = kImageCapacity) {
        return builder.BuildImage(binary, config, buffer.data(), capacity, &length);
    }
    // Image reads `length` bytes, so it only makes sense after a build that succeeded and set it.
    std::vector<std::uint8_t> Image() const {
        return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length)};
    }
    std::string ImageText() const {
        return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length)};
    }
    // True when no byte from `from` on was written.
    bool UntouchedFrom(std::size_t from) const {
        for (std::size_t i = from; i < buffer.size(); ++i)
            if (buffer[i] != kSentinel) return false;
        return true;
    }
    // Checks a failed build: no length, nothing written from `from` on.
    void ExpectFailure(int result, std::size_t from) {
        // A failed build returns 0 and leaves the length alone. `from` is how many bytes it may
        // have written before stopping, for example 100 for a read failing at byte 100.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(length, kLengthUntouched);
        EXPECT_TRUE(UntouchedFrom(from));
    }
};

TEST(ImageNames, ExtensionTestLooksAtTheLastFourCharacters) {
    struct Case {
        const char* path;
        const char* upper;
        bool accepted;
    };
    // UpperExtension keeps the last four characters upper-cased, or the whole name when shorter,
    // as "rom" and "" show. Only .BIN, .ROM and .ITV are accepted, so a trailing space or a fifth
    // letter is refused.
    const Case cases[] = {
        {"game.bin", ".BIN", true},   {"GAME.Rom", ".ROM", true},   {"a/b.iTv", ".ITV", true},
        {".rom", ".ROM", true},       {"x.rom.bin", ".BIN", true},  {"rom", "ROM", false},
        {"game.cfg", ".CFG", false},  {"game.bin ", "BIN ", false}, {"", "", false},
        {"game.binx", "BINX", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpperExtension(c.path), c.upper) << c.path;
        EXPECT_EQ(IsAcceptedBinaryName(c.path), c.accepted) << c.path;
    }
}

TEST_F(BuildImageTest, RomFileIsCopiedUnchangedWithoutOpeningTheConfiguration) {
    // These 13 bytes start with a NUL, so the length is given and the string does not stop at it.
    // The copy must keep every byte.
    const std::string content("\x00hello\xA8world\xFF", 13);
    // .rom is matched whatever its case, even when it is the whole name. Each name gets its own
    // opener, so Opened() lists this build's files alone.
    for (const char* name : {"game.rom", "GAME.Rom", "dir/x.ROM", ".rom"}) {
        MemoryOpener files;
        files.Add(name, content);
        files.Add("map.cfg", "[mapping]\n$0000 - $00FF = $5000\n");
        CRomBuilder b(sink, files);
        length = kLengthUntouched;
        ASSERT_EQ(b.BuildImage(name, "map.cfg", buffer.data(), kImageCapacity, &length), 1) << name;
        EXPECT_EQ(ImageText(), content) << name;
        // On this route the named configuration is never opened.
        EXPECT_EQ(files.Opened(), std::vector<std::string>{name});
    }
    EXPECT_TRUE(sink.texts.empty());
}

TEST_F(BuildImageTest, OtherNamesBuildANewImage) {
    // These names are not .rom names, so they go the size route. 8192 bytes give 3 + 2 + 8192 + 2
    // + 50 = 8249.
    for (const char* name : {"x.rom.bin", "rom", "x.romx"}) {
        MemoryOpener files;
        files.Add(name, Zeros(8192));
        CRomBuilder b(sink, files);
        ASSERT_EQ(b.BuildImage(name, "", buffer.data(), kImageCapacity, &length), 1) << name;
        EXPECT_EQ(length, 8249u) << name;
        EXPECT_EQ(buffer[0], 0xA8) << name;
    }
}

TEST_F(BuildImageTest, EmptyRomFileGivesEmptyImage) {
    opener.Add("empty.rom", "");
    // An empty .rom counts as a success, with length 0 and no byte written.
    EXPECT_EQ(Build("empty.rom"), 1);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(UntouchedFrom(0));
}

TEST_F(BuildImageTest, RomFileUpToTheCapacityFits) {
    const std::string content = Pattern(kImageCapacity, 3);
    opener.Add("full.rom", content);
    // A .rom of exactly the capacity is accepted, and nothing beyond the capacity is touched.
    ASSERT_EQ(Build("full.rom"), 1);
    EXPECT_EQ(ImageText(), content);
    EXPECT_TRUE(UntouchedFrom(kImageCapacity));
}

TEST_F(BuildImageTest, RomFileLargerThanTheCapacityIsRefusedBeforeWriting) {
    opener.Add("big.rom", Pattern(kImageCapacity + 1));
    ExpectFailure(Build("big.rom"), 0);
    ASSERT_EQ(sink.texts.size(), 1u);
    // The one message names both the file size and the capacity.
    EXPECT_NE(sink.texts[0].find("132001"), std::string::npos) << sink.texts[0];
    EXPECT_NE(sink.texts[0].find("132000"), std::string::npos) << sink.texts[0];

    sink.texts.clear();
    opener.Add("ten.rom", Pattern(10));
    // A capacity of 9 refuses a 10-byte .rom, so the check uses the caller's capacity, not
    // kImageCapacity.
    ExpectFailure(Build("ten.rom", "", 9), 0);
    ASSERT_EQ(sink.texts.size(), 1u);
}

TEST_F(BuildImageTest, RomReadErrorShowsTheCauseAndKeepsWhatWasCopied) {
    const std::string content = Pattern(1000);
    test::FakeFile& file = opener.Add("bad.rom", content);
    file.failReadAt = 100;
    file.readCause = kCauseAccessDenied;
    // A read failing at byte 100 keeps the 100 bytes already copied and writes nothing past them.
    // The single message is the cause's text.
    ExpectFailure(Build("bad.rom"), 100);
    EXPECT_EQ(sink.texts, std::vector<std::string>{"The file could not be accessed."});
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 100), content.substr(0, 100));
}

// A binary that cannot be opened is named as a configuration would be: the
// file error and the file, before the caller's "Error reading ROM!".
TEST_F(BuildImageTest, AMissingBinaryIsNamedLikeAMissingConfiguration) {
    opener.Add("map.cfg", "[mapping]\n$0000 - $00FF = $5000\n");
    ExpectFailure(Build("missing.bin", "map.cfg"), 0);
    ExpectFailure(Build("missing.rom"), 0);
    opener.Refuse("locked.bin", EACCES);
    ExpectFailure(Build("locked.bin"), 0);
    // Each failure gives one message, the text for its cause. The detail pairs the file name with
    // strerror. ReadErrorDetail stays empty because the message already gave the cause.
    EXPECT_EQ(sink.texts, (std::vector<std::string>{GetFileErrorText(kCauseFileNotFound),
                                                    GetFileErrorText(kCauseFileNotFound),
                                                    GetFileErrorText(kCauseAccessDenied)}));
    EXPECT_EQ(sink.details.back(), std::string("locked.bin: ") + std::strerror(EACCES));
    EXPECT_TRUE(builder.ReadErrorDetail().empty());
}

TEST_F(BuildImageTest, SizeRouteGoldenImageOf8192Bytes) {
    const std::string binary = Pattern(8192);  // byte i holds i mod 256
    opener.Add("game.bin", binary);
    ASSERT_EQ(Build("game.bin"), 1);
    ASSERT_EQ(length, 8249u);
    // The layout follows ExpectedImage: 0xA8, count 1 and its complement 0xFE, then the record's
    // high bytes $50 and $5F. Next come 8192 bytes of data and their CRC, then 16 attribute bytes,
    // 32 range bytes and their CRC, for 8249 bytes in all.
    std::string expected = "\xA8\x01\xFE\x50\x5F" + binary + "\xF3\x11";
    std::string attr = Zeros(16);
    attr[5] = 0x11;
    expected += attr + std::string(32, '\x07') + "\x70\x4C";
    EXPECT_EQ(ImageText(), expected);
    EXPECT_TRUE(UntouchedFrom(8249));
    EXPECT_TRUE(sink.texts.empty());
}

TEST_F(BuildImageTest, SizeRouteCutsRecordsFromTheFileInOrder) {
    struct Case {
        std::size_t size;
        std::vector<Record> records;  // data filled below from the binary
        std::vector<std::size_t> takes;
        std::size_t imageLength;
        std::uint8_t crcHigh, crcLow;
    };
    // Each size has a fixed layout. 16384 bytes fill $5000-$6FFF. 24576 add $D000-$DFFF, and 32768
    // add $F000-$FFFF as well. `takes` is how many binary bytes each record holds.
    const Case cases[] = {
        {16384, {{0x5000, 0x6FFF, {}}}, {16384}, 16441, 0x1A, 0x23},
        {24576, {{0x5000, 0x6FFF, {}}, {0xD000, 0xDFFF, {}}}, {16384, 8192}, 24637, 0x6E, 0x80},
        {32768,
         {{0x5000, 0x6FFF, {}}, {0xD000, 0xDFFF, {}}, {0xF000, 0xFFFF, {}}},
         {16384, 8192, 8192},
         32833,
         0xBF,
         0x94},
    };
    for (const Case& c : cases) {
        // A .ITV name is built the same way as a .bin name.
        for (const char* name : {"game.bin", "GAME.ITV"}) {
            const std::string binary = Pattern(c.size, 7);
            MemoryOpener files;
            files.Add(name, binary);
            CRomBuilder b(sink, files);
            ASSERT_EQ(b.BuildImage(name, "", buffer.data(), kImageCapacity, &length), 1);
            std::vector<Record> records = c.records;
            std::vector<Mark> marks;
            std::size_t taken = 0;
            // Records take consecutive slices of the binary, each marked with flag 1. With 24576
            // bytes, for example, the second record holds bytes 16384 to 24575.
            for (std::size_t r = 0; r < records.size(); ++r) {
                records[r].data = binary.substr(taken, c.takes[r]);
                taken += c.takes[r];
                marks.push_back({records[r].start, records[r].end, 1});
            }
            ASSERT_EQ(length, c.imageLength) << name << ' ' << c.size;
            EXPECT_EQ(Image(), ExpectedImage(records, marks)) << name << ' ' << c.size;
            // The page-table CRC is checked against fixed bytes, so the result is not judged only
            // by what ExpectedImage computes.
            EXPECT_EQ(buffer[length - 2], c.crcHigh);
            EXPECT_EQ(buffer[length - 1], c.crcLow);
        }
    }
    EXPECT_TRUE(sink.texts.empty());
}

TEST_F(BuildImageTest, OtherSizesAreRefused) {
    // 0, one byte either side of 8192, and 65536 are all refused. Each gives the message "Bad File
    // size!" and a detail listing the four allowed sizes.
    for (std::size_t size : {0u, 8191u, 8193u, 65536u}) {
        MemoryOpener files;
        files.Add("odd.bin", Zeros(size));
        RecordingSink messages;
        CRomBuilder b(messages, files);
        std::fill(buffer.begin(), buffer.end(), kSentinel);
        EXPECT_EQ(b.BuildImage("odd.bin", "", buffer.data(), kImageCapacity, &length), 0);
        EXPECT_EQ(messages.texts, std::vector<std::string>{"Bad File size!"}) << size;
        EXPECT_EQ(messages.details[0], "odd.bin is " + std::to_string(size) +
                                           " bytes; without a configuration a binary must be "
                                           "8192, 16384, 24576 or 32768 bytes");
        EXPECT_EQ(length, kLengthUntouched);
        // The leading 0xA8 is already written when the size is refused; no byte after it is.
        EXPECT_EQ(buffer[0], 0xA8);
        EXPECT_TRUE(UntouchedFrom(1)) << size;
    }
}

TEST_F(BuildImageTest, ConfigurationWithoutSegmentsFallsBackToTheSizeRouteWithANote) {
    // "" asks for no configuration. The others open but give no segment: an empty file, a section
    // name in capitals, and an entry without a target.
    const char* configs[] = {"", "empty.cfg", "nomap.cfg", "noentry.cfg"};
    for (const char* config : configs) {
        MemoryOpener files;
        files.Add("game.bin", Zeros(8192));
        files.Add("empty.cfg", "");
        files.Add("nomap.cfg", "[MAPPING]\n$0000 - $00FF = $5000\n");
        files.Add("noentry.cfg", "[mapping]\n$0000 - $00FF\n");
        test::RecordingNotes notes;
        CRomBuilder b(sink, files);
        b.SetNotes(&notes);
        ASSERT_EQ(b.BuildImage("game.bin", config, buffer.data(), kImageCapacity, &length), 1)
            << config;
        EXPECT_EQ(Image(), ExpectedImage({{0x5000, 0x5FFF, Zeros(8192)}}, {{0x5000, 0x5FFF, 1}}))
            << config;
        // With no configuration there is nothing to note. With one, a kNote names the file and
        // says the $5000 - $5FFF record was used instead.
        if (*config == '\0') {
            EXPECT_TRUE(notes.notes.empty());
            continue;
        }
        ASSERT_FALSE(notes.notes.empty()) << config;
        const BuildNote& note = notes.notes.back();
        EXPECT_EQ(note.kind, BuildNote::Kind::kNote) << config;
        EXPECT_EQ(note.file, config);
        EXPECT_NE(note.text.find("no segment"), std::string::npos) << note.text;
        EXPECT_NE(note.text.find("$5000 - $5FFF"), std::string::npos) << note.text;
    }
    EXPECT_TRUE(sink.texts.empty());
}

TEST_F(BuildImageTest, NoteNamesEveryRecordOfTheLayoutOrItsAbsence) {
    struct Case {
        std::size_t size;
        const char* named;
        int result;
    };
    // A configuration holding only a comment falls back to the size route. The note lists every
    // record of the chosen layout. When no layout fits, the note says so and the build returns 0.
    const Case cases[] = {
        {32768, "($5000 - $6FFF, $D000 - $DFFF, $F000 - $FFFF)", 1},
        {1000, "no fixed layout fits a binary of 1000 bytes", 0},
    };
    for (const Case& c : cases) {
        MemoryOpener files;
        files.Add("game.bin", Zeros(c.size));
        files.Add("game.cfg", "; nothing yet\n");
        test::RecordingNotes notes;
        RecordingSink messages;
        CRomBuilder b(messages, files);
        b.SetNotes(&notes);
        EXPECT_EQ(b.BuildImage("game.bin", "game.cfg", buffer.data(), kImageCapacity, &length),
                  c.result);
        ASSERT_EQ(notes.notes.size(), 1u) << c.size;
        EXPECT_NE(notes.notes[0].text.find(c.named), std::string::npos) << notes.notes[0].text;
    }
}

// The user named a configuration: an image built without it would not be the
// one asked for.
TEST_F(BuildImageTest, NamedConfigurationThatDoesNotOpenFailsWithItsCause) {
    struct Case {
        const char* config;
        int err;
        const char* text;
    };
    // ENOENT is not registered, so that file is simply missing. The others are refused with their
    // errno. EISDIR has no text of its own and gets the unspecified one.
    const Case cases[] = {
        {"missing.cfg", ENOENT, "The file could not be located."},
        {"locked.cfg", EACCES, "The file could not be accessed."},
        {"folder.cfg", EISDIR, "An unspecified file error occurred."},
    };
    for (const Case& c : cases) {
        MemoryOpener files;
        files.Add("game.bin", Zeros(8192));
        if (c.err != ENOENT) files.Refuse(c.config, c.err);
        RecordingSink messages;
        CRomBuilder b(messages, files);
        std::fill(buffer.begin(), buffer.end(), kSentinel);
        length = kLengthUntouched;
        EXPECT_EQ(b.BuildImage("game.bin", c.config, buffer.data(), kImageCapacity, &length), 0);
        EXPECT_EQ(messages.texts, std::vector<std::string>{c.text}) << c.config;
        EXPECT_EQ(messages.details,
                  std::vector<std::string>{std::string(c.config) + ": " + std::strerror(c.err)});
        EXPECT_EQ(b.ReadErrorDetail(), "") << "the message already gave the cause";
        EXPECT_EQ(length, kLengthUntouched);
        // A configuration that fails to open leaves the whole buffer untouched, leading byte
        // included.
        EXPECT_TRUE(UntouchedFrom(0)) << c.config;
    }
}

TEST_F(BuildImageTest, ConfigurationLargerThanTheLimitIsRefusedBeforeAnyRead) {
    // Reports any length; holds a small map followed by zero bytes.
    class LongFile : public File {
      public:
        // Reports any given length and serves the map text followed by zeros. It counts each Read
        // call, so a test can prove that nothing was read.
        explicit LongFile(std::uint64_t length) : m_length(length) {}
        std::uint64_t GetLength() override { return m_length; }
        std::uint64_t GetPosition() override { return m_pos; }
        std::size_t Read(void* out, std::size_t count) override {
            ++reads;
            const std::string text = "[mapping]\n$0000 - $00FF = $5000\n";
            // Read never goes past the reported length.
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(count, m_length - m_pos));
            std::memset(out, 0, n);
            if (m_pos < text.size())
                std::memcpy(out, text.data() + m_pos, std::min(n, text.size() - m_pos));
            m_pos += n;
            return n;
        }
        int reads = 0;

      private:
        std::uint64_t m_length;
        std::uint64_t m_pos = 0;
    };
    {
        // One byte over kMaxConfigBytes makes ParseConfig throw ImageError before a single Read.
        LongFile over(kMaxConfigBytes + 1);
        EXPECT_THROW(builder.ParseConfig(over), ImageError);
        EXPECT_EQ(over.reads, 0);
    }
    // Exactly at the limit the file parses. The new builder starts with no segments, so the count
    // of 1 is the map's entry alone.
    LongFile limit(kMaxConfigBytes);
    CRomBuilder fresh(sink, opener);
    EXPECT_EQ(fresh.ParseConfig(limit), 1);
    EXPECT_EQ(fresh.m_nSegments, 1u);
}

TEST_F(BuildImageTest, MarksOfAnUnusableConfigurationStayInTheTables) {
    opener.Add("game.bin", Zeros(8192));
    opener.Add("attr.cfg",
               "[mapping]\n[memattr]\n$D000 - $DFFF = 2\n[bankswitch]\n$5100 - $52FF\n");
    ASSERT_EQ(Build("game.bin", "attr.cfg"), 1);
    EXPECT_EQ(Image(),
              ExpectedImage({{0x5000, 0x5FFF, Zeros(8192)}},
                            {{0xD000, 0xDFFF, 3}, {0x5100, 0x52FF, 8}, {0x5000, 0x5FFF, 1}}));
}

TEST_F(BuildImageTest, ConfigurationRouteGoldenImageOf569Bytes) {
    opener.Add("abc.bin", "abc");
    opener.Add("map.cfg", "[mapping]\n$0000 - $00FF = $5000\n");
    ASSERT_EQ(Build("abc.bin", "map.cfg"), 1);
    // $0000 - $00FF is 256 addresses of two bytes each. "abc" is therefore padded with 509 zeros
    // to 512 bytes, and the image is 3 + 4 + 512 + 50 = 569 bytes.
    ASSERT_EQ(length, 569u);
    std::string attr = Zeros(16);
    attr[5] = 0x01;
    std::string range(32, '\x07');
    // Unlike the size route's golden image, this range table has index 5 cleared.
    range[5] = 0x00;
    const std::string expected =
        "\xA8\x01\xFE\x50\x50"
        "abc" +
        Zeros(509) + "\xA1\x46" + attr + range + "\xD2\x18";
    EXPECT_EQ(ImageText(), expected);
    EXPECT_TRUE(UntouchedFrom(569));
    EXPECT_TRUE(sink.texts.empty());
}

TEST_F(BuildImageTest, WorkedExampleTakesTheBinaryInSegmentOrder) {
    // These marks, applied in this order, must give the worked example's page tables.
    const std::vector<Mark> marks = {
        {0x5000, 0x6FFF, 1}, {0xD000, 0xDFFF, 1}, {0xD000, 0xDFFF, 3}, {0xF000, 0xFFFF, 8}};
    // The segments need 16384 + 8192 + 512 = 25088 bytes. A longer binary is cut there. A shorter
    // one is padded with zeros: 17000 bytes get 8088 of them. The image is 25153 bytes either way.
    for (std::size_t size : {25088u, 30000u, 17000u}) {  // exact, longer, shorter
        const std::string binary = Pattern(size, 5);
        const std::string padded =
            binary.substr(0, 25088) + Zeros(25088 - std::min<std::size_t>(size, 25088));
        MemoryOpener files;
        files.Add("game.bin", binary);
        files.Add("game.cfg", test::kWorkedExample);
        CRomBuilder b(sink, files);
        length = kLengthUntouched;
        ASSERT_EQ(b.BuildImage("game.bin", "game.cfg", buffer.data(), kImageCapacity, &length), 1);
        ASSERT_EQ(length, 25153u);
        // Segments take the binary in order, so the third, at $8800 - $88FF, holds bytes 24576 to
        // 25087.
        EXPECT_EQ(Image(), ExpectedImage({{0x5000, 0x6FFF, padded.substr(0, 16384)},
                                          {0xD000, 0xDFFF, padded.substr(16384, 8192)},
                                          {0x8800, 0x88FF, padded.substr(24576, 512)}},
                                         marks))
            << size;
    }
    EXPECT_TRUE(sink.texts.empty());
}

// The image stays as the format has it (the test above); a binary that ends
// before its segments is named with the count of zeros sent in its place.
TEST_F(BuildImageTest, SegmentsPastTheEndOfTheBinaryAreCountedInAWarning) {
    struct Case {
        std::size_t size;
        const char* warning;  // empty: none
    };
    // Only a binary shorter than 25088 bytes is warned about. The zero count is 25088 minus its
    // size: 8088 for 17000, and all 25088 for an empty binary.
    const Case cases[] = {
        {25088, ""},
        {30000, ""},
        {17000, "8088 bytes zero-filled (the segments take 25088 bytes, the binary has 17000)"},
        {0, "25088 bytes zero-filled (the segments take 25088 bytes, the binary has 0)"},
    };
    for (const Case& c : cases) {
        MemoryOpener files;
        files.Add("game.bin", Pattern(c.size));
        files.Add("game.cfg", test::kWorkedExample);
        test::RecordingNotes notes;
        CRomBuilder b(sink, files);
        b.SetNotes(&notes);
        ASSERT_EQ(b.BuildImage("game.bin", "game.cfg", buffer.data(), kImageCapacity, &length), 1);
        std::vector<std::string> warnings;
        for (const BuildNote& note : notes.notes) {
            EXPECT_EQ(note.kind, BuildNote::Kind::kWarning) << note.text;
            EXPECT_EQ(note.file, "game.bin") << note.text;
            EXPECT_EQ(note.line, 0u) << note.text;
            warnings.push_back(note.text);
        }
        EXPECT_EQ(warnings, *c.warning ? std::vector<std::string>{c.warning}
                                       : std::vector<std::string>{})
            << c.size;
    }
    EXPECT_TRUE(sink.texts.empty());
}

// No message of the builder's own (the dialog shows "Error reading ROM!"
// alone); the detail says which entry and why, for the command line.
TEST_F(BuildImageTest, RefusedSegmentFailsAfterTheRecordsBeforeItAndSaysWhy) {
    struct Case {
        const char* name;
        const char* entry;
        const char* why;
    };
    // Each bad entry follows a good one, so the first record is written before the build fails.
    const Case cases[] = {
        {"one word", "$1000 - $1000 = $6000",
         "map.cfg:3: the [mapping] entry $1000 - $1000 = $6000 gives a segment whose start $6000 "
         "is not below its end $6000"},
        {"end below start", "$2000 - $1000 = $6000",
         "map.cfg:3: the [mapping] entry $2000 - $1000 = $6000 gives a segment whose start $6000 "
         "is not below its end $5000"},
        {"target wraps", "$0000 - $1FFF = $F000",
         "map.cfg:3: the [mapping] entry $0000 - $1FFF = $F000 wraps past $FFFF (segment $F000 - "
         "$0FFF)"},
    };
    for (const Case& c : cases) {
        MemoryOpener files;
        files.Add("abc.bin", "abc");
        files.Add("map.cfg", std::string("[mapping]\n$0000 - $00FF = $5000\n") + c.entry + "\n");
        CRomBuilder b(sink, files);
        std::fill(buffer.begin(), buffer.end(), kSentinel);
        EXPECT_EQ(b.BuildImage("abc.bin", "map.cfg", buffer.data(), kImageCapacity, &length), 0);
        EXPECT_EQ(length, kLengthUntouched);
        // The comparison starts at byte 3, leaving the header out. Only the first record's 516
        // bytes must stand, and nothing after them.
        const auto first = ExpectedImage({{0x5000, 0x50FF, "abc" + Zeros(509)}}, {});
        EXPECT_TRUE(std::equal(first.begin() + 3, first.begin() + 3 + 516, buffer.begin() + 3))
            << c.name;
        EXPECT_TRUE(UntouchedFrom(3 + 516)) << c.name;
        // The detail gives file:line, the entry and the reason, using the mapped addresses. $2000
        // - $1000 = $6000 ends at $5000. $0000 - $1FFF = $F000 would end at $0FFF.
        EXPECT_EQ(b.ReadErrorDetail(), c.why) << c.name;
    }
    EXPECT_TRUE(sink.texts.empty());
}

// A binary that another program truncates while it is read: its length
// promised more bytes than arrive.
class ShrinkingOpener : public FileOpener {
  public:
    // Configuration paths open as a MemoryFile of `config`. Any other path opens as a file that
    // claims `promised` bytes but holds only `delivered` bytes of 'x'.
    ShrinkingOpener(std::uint64_t promised, std::size_t delivered, std::string config = "")
        : m_promised(promised), m_delivered(delivered), m_config(std::move(config)) {}
    std::unique_ptr<File> OpenRead(const std::string& path, int&) const override {
        if (UpperExtension(path) == ".CFG") return std::make_unique<MemoryFile>(m_config);
        class Shrunk : public MemoryFile {
          public:
            Shrunk(std::uint64_t promised, std::size_t delivered)
                : MemoryFile(std::string(delivered, 'x')), m_promised(promised) {}
            std::uint64_t GetLength() override { return m_promised; }

          private:
            std::uint64_t m_promised;
        };
        return std::make_unique<Shrunk>(m_promised, m_delivered);
    }

  private:
    std::uint64_t m_promised;
    std::size_t m_delivered;
    std::string m_config;
};

TEST_F(BuildImageTest, FileThatShrinksWhileReadFailsOnEveryRoute) {
    struct Case {
        const char* name;
        const char* binary;
        ShrinkingOpener files;
    };
    // Each route must notice the short read. The .rom promises 100 bytes and delivers 50. The
    // size-route binary gets an empty configuration and so falls back. The last case maps 4096
    // addresses, 8192 bytes, of which 600 arrive.
    const Case cases[] = {
        {"passthrough", "game.rom", ShrinkingOpener(100, 50)},
        {"size route", "game.bin", ShrinkingOpener(8192, 5000)},
        {"configuration route", "game.bin",
         ShrinkingOpener(8192, 600, "[mapping]\n$0000 - $0FFF = $5000\n")},
    };
    for (const Case& c : cases) {
        RecordingSink messages;
        CRomBuilder b(messages, c.files);
        length = kLengthUntouched;
        EXPECT_EQ(b.BuildImage(c.binary, "map.cfg", buffer.data(), kImageCapacity, &length), 0)
            << c.name;
        EXPECT_EQ(length, kLengthUntouched) << c.name;
        EXPECT_EQ(messages.texts, std::vector<std::string>{"The end of file was reached."})
            << c.name;
        EXPECT_EQ(messages.details, std::vector<std::string>{std::string(c.binary) +
                                                             ": the file shrank while it was read"})
            << c.name;
    }
}

TEST_F(BuildImageTest, ReadErrorInsideARecordShowsTheCause) {
    test::FakeFile& file = opener.Add("game.bin", Pattern(8192));
    // The read fails at byte 1000. Both routes put the binary in a $5000 - $5FFF record, so the
    // 1000 bytes before it land at offsets 5 to 1004, after the 3-byte header and 2 address bytes.
    file.failReadAt = 1000;
    file.readCause = kCauseHardIO;
    opener.Add("map.cfg", "[mapping]\n$0000 - $0FFF = $5000\n");
    // Both builds must give the same result. The mapping $0000 - $0FFF is 4096 addresses, the same
    // 8192 bytes the size route takes.
    for (const char* config : {"", "map.cfg"}) {
        RecordingSink messages;
        CRomBuilder b(messages, opener);
        std::fill(buffer.begin(), buffer.end(), kSentinel);
        EXPECT_EQ(b.BuildImage("game.bin", config, buffer.data(), kImageCapacity, &length), 0);
        EXPECT_EQ(messages.texts, std::vector<std::string>{"There was a hardware error."})
            << config;
        EXPECT_EQ(length, kLengthUntouched);
        EXPECT_EQ(std::string(buffer.begin() + 5, buffer.begin() + 1005), Pattern(1000)) << config;
        EXPECT_TRUE(UntouchedFrom(1005)) << config;
    }
}

TEST_F(BuildImageTest, TwentySegmentsBuildAndATwentyFirstFails) {
    opener.Add("game.bin", Pattern(20 * 512));
    opener.Add("twenty.cfg",
               test::Entries("[mapping]", 10, 0x1000) + test::Entries("[preload]", 10, 0x8000));
    ASSERT_EQ(Build("game.bin", "twenty.cfg"), 1);
    // Each record holds 512 bytes of data, so 20 records take 53 + 20 x 516 = 10373 bytes. 53 is
    // the 3-byte header plus the 50-byte tail.
    EXPECT_EQ(length, 53u + 20u * 516u);
    EXPECT_EQ(buffer[1], 20);
    // The count's complement: 20 is 0x14, and 0x14 ^ 0xFF = 0xEB.
    EXPECT_EQ(buffer[2], 0xEB);

    opener.Add("more.cfg",
               test::Entries("[mapping]", 10, 0x1000) + test::Entries("[preload]", 11, 0x8000));
    std::fill(buffer.begin(), buffer.end(), kSentinel);
    length = kLengthUntouched;
    CRomBuilder fresh(sink, opener);
    // A twenty-first segment is refused with one message before any byte is written, and the
    // builder holds no more than 20 segments.
    EXPECT_EQ(fresh.BuildImage("game.bin", "more.cfg", buffer.data(), kImageCapacity, &length), 0);
    ASSERT_EQ(sink.texts.size(), 1u);
    EXPECT_NE(sink.texts[0].find("at most 20 segments"), std::string::npos) << sink.texts[0];
    EXPECT_EQ(length, kLengthUntouched);
    EXPECT_LE(fresh.m_nSegments, 20u);
    EXPECT_TRUE(UntouchedFrom(0));
}

TEST_F(BuildImageTest, ConfigurationTooLargeForTheCapacityIsRefusedBeforeWriting) {
    opener.Add("game.bin", Zeros(100));
    opener.Add("huge.cfg", "[mapping]\n$0000 - $FFFF = $0000\n[preload]\n$0000 - $FFFF = $0000\n");
    // The two whole-space records exceed the 132000 capacity, so the build fails before writing.
    ExpectFailure(Build("game.bin", "huge.cfg"), 0);
    ASSERT_EQ(sink.texts.size(), 1u);
    // 3 + 2 x (4 + 131072) + 50
    EXPECT_NE(sink.texts[0].find("262205"), std::string::npos) << sink.texts[0];
    EXPECT_NE(sink.texts[0].find("132000"), std::string::npos) << sink.texts[0];

    // The whole address space in one record does fit.
    opener.Add("full.cfg", "[mapping]\n$0000 - $FFFF = $0000\n");
    CRomBuilder fresh(sink, opener);
    EXPECT_EQ(fresh.BuildImage("game.bin", "full.cfg", buffer.data(), kImageCapacity, &length), 1);
    // One such record takes 131129 bytes and fits.
    EXPECT_EQ(length, 3u + 4u + 131072u + 50u);
}

TEST_F(BuildImageTest, ImageOfExactlyTheCapacityFitsAndOneByteLessDoesNot) {
    opener.Add("abc.bin", "abc");
    opener.Add("map.cfg", "[mapping]\n$0000 - $00FF = $5000\n");
    opener.Add("game.bin", Zeros(8192));
    struct Case {
        const char* binary;
        const char* config;
        std::uint32_t size;
    };
    // Each image's exact size, 569 or 8249, succeeds as the capacity and leaves the rest
    // untouched. One byte less fails before writing, and the message names both numbers.
    for (const Case& c : {Case{"abc.bin", "map.cfg", 569}, Case{"game.bin", "", 8249}}) {
        {
            CRomBuilder b(sink, opener);
            std::fill(buffer.begin(), buffer.end(), kSentinel);
            EXPECT_EQ(b.BuildImage(c.binary, c.config, buffer.data(), c.size, &length), 1);
            EXPECT_EQ(length, c.size);
            EXPECT_TRUE(UntouchedFrom(c.size));
        }
        RecordingSink messages;
        CRomBuilder b(messages, opener);
        std::fill(buffer.begin(), buffer.end(), kSentinel);
        length = kLengthUntouched;
        EXPECT_EQ(b.BuildImage(c.binary, c.config, buffer.data(), c.size - 1, &length), 0);
        EXPECT_EQ(length, kLengthUntouched);
        EXPECT_TRUE(UntouchedFrom(0)) << c.binary;
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_NE(messages.texts[0].find(std::to_string(c.size)), std::string::npos);
        EXPECT_NE(messages.texts[0].find(std::to_string(c.size - 1)), std::string::npos);
    }
    EXPECT_TRUE(sink.texts.empty());
}

TEST_F(BuildImageTest, UnalignedSegmentsArePaddedToWholeBlocks) {
    const std::string binary = Pattern(2048, 9);
    opener.Add("game.bin", binary);
    opener.Add("map.cfg",
               "[mapping]\n"
               "$0000 - $007F = $5080\n"  // second half of a block
               "$0080 - $00FF = $6000\n"  // first half of a block
               "[preload]\n"
               "$0100 - $03FF = $7040\n");  // $7040 - $733F: four blocks, both ends inside
    ASSERT_EQ(Build("game.bin", "map.cfg"), 1);
    // Records are whole 256-address blocks of 512 bytes. The first pads 128 addresses before its
    // data and the second 128 after. The third pads 64 before and 192 after, so Zeros(128) covers
    // $7000 - $703F.
    const auto expected =
        ExpectedImage({{0x5080, 0x50FF, Zeros(256) + binary.substr(0, 256)},
                       {0x6000, 0x607F, binary.substr(256, 256) + Zeros(256)},
                       {0x7040, 0x733F, Zeros(128) + binary.substr(512, 1536) + Zeros(384)}},
                      {{0x5080, 0x50FF, 1}, {0x6000, 0x607F, 1}});
    EXPECT_EQ(Image(), expected);
    EXPECT_TRUE(sink.texts.empty());
}

TEST_F(BuildImageTest, PaddingOverAnotherSegmentIsRefused) {
    struct Case {
        const char* name;
        const char* config;
        const char* padded;
        const char* covered;
    };
    // Padding a segment out to its block must not cover another segment. The single message names
    // the padded segment's address and the segment it would cover.
    const Case cases[] = {
        {"start padding over an earlier segment",
         "[mapping]\n$0000 - $00FF = $5000\n$0100 - $01FF = $5080\n", "$5080", "$5000"},
        {"two halves of one block", "[mapping]\n$0000 - $007F = $5000\n$0080 - $00FF = $5080\n",
         "$5000", "$5080"},
        {"end padding over a [preload] segment",
         "[mapping]\n$0000 - $00FF = $5F80\n[preload]\n$0100 - $01FF = $6080\n", "$5F80", "$6080"},
    };
    for (const Case& c : cases) {
        MemoryOpener files;
        files.Add("game.bin", Pattern(1024));
        files.Add("map.cfg", c.config);
        RecordingSink messages;
        CRomBuilder b(messages, files);
        std::fill(buffer.begin(), buffer.end(), kSentinel);
        EXPECT_EQ(b.BuildImage("game.bin", "map.cfg", buffer.data(), kImageCapacity, &length), 0)
            << c.name;
        EXPECT_EQ(length, kLengthUntouched);
        EXPECT_TRUE(UntouchedFrom(0)) << c.name;
        ASSERT_EQ(messages.texts.size(), 1u) << c.name;
        EXPECT_NE(messages.texts[0].find(c.padded), std::string::npos) << messages.texts[0];
        EXPECT_NE(messages.texts[0].find(c.covered), std::string::npos) << messages.texts[0];
    }
}

TEST_F(BuildImageTest, FileErrorsOutsideRecordReadsShowTheirCause) {
    struct Case {
        const char* name;
        const char* binary;
        const char* config;
        std::string message;
    };
    // These failures come from a length query or a configuration read, not a record read. Each
    // must still report its cause as the only message.
    auto& badRead = opener.Add("badread.cfg", test::kWorkedExample);
    badRead.failReadAt = 0;
    badRead.readCause = kCauseAccessDenied;
    opener.Add("badlength.cfg", test::kWorkedExample).lengthCause = kCauseHardIO;
    opener.Add("good.cfg", test::kWorkedExample);
    opener.Add("game.bin", Zeros(8192));
    // A binary whose length cannot be read fails on the size route, on the configuration route and
    // as a .rom.
    opener.Add("badlength.bin", Zeros(8192)).lengthCause = kCauseInvalidFile;
    opener.Add("badlength.rom", Zeros(100)).lengthCause = kCauseInvalidFile;
    const Case cases[] = {
        {"configuration read", "game.bin", "badread.cfg", "The file could not be accessed."},
        {"configuration length", "game.bin", "badlength.cfg", "There was a hardware error."},
        {"binary length, size route", "badlength.bin", "",
         "There was an attempt to use an invalid file handle."},
        {"binary length, configuration route", "badlength.bin", "good.cfg",
         "There was an attempt to use an invalid file handle."},
        {"rom length", "badlength.rom", "", "There was an attempt to use an invalid file handle."},
    };
    for (const Case& c : cases) {
        RecordingSink messages;
        CRomBuilder b(messages, opener);
        length = kLengthUntouched;
        EXPECT_EQ(b.BuildImage(c.binary, c.config, buffer.data(), kImageCapacity, &length), 0)
            << c.name;
        EXPECT_EQ(messages.texts, std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(length, kLengthUntouched) << c.name;
    }
}

}  // namespace
}  // namespace kw
