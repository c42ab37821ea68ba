/*
 * Runs CRomBuilder::ParseConfig over config texts held in memory and checks the segment list it
 * fills, the page attribute and range tables it leaves, its return value and the warnings and
 * notes it reports. Every builder shares the fixture's RecordingSink and MemoryOpener. Expected
 * table state comes from replaying listed MarkRange calls on a second fresh builder, so no table
 * bytes are written out by hand. Further tests cover appending to a list already in use, the
 * twenty-segment limit and file errors passing out as FileError. The last two tests check
 * SkipToAnyOf and ReadHexValue on their own, as pure cuts of a string_view.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "image/rom_builder.h"
#include "tests/support/config_texts.h"
#include "tests/support/memory_opener.h"
#include "tests/support/range_mark.h"
#include "tests/support/recording_notes.h"
#include "tests/support/recording_sink.h"

namespace kw {
namespace {

using test::Mark;
using test::MemoryOpener;
using test::RecordingSink;

// Expected bounds of one segment, compared with wStart and wEnd; the end is kept as computed in 16
// bits, so it may lie below the start.
struct Seg {
    std::uint16_t start;
    std::uint16_t end;
};

// One config text with everything a single ParseConfig call must produce from it on a fresh
// builder.
struct ReaderCase {
    const char* name;
    std::string text;
    // Expected ParseConfig return; in every case below it is 1 exactly when the text adds a
    // segment.
    int result;
    // Expected m_segments contents, in the order they are appended.
    std::vector<Seg> segments;
    // The MarkRange calls the reader must make, in order; their effect on a fresh
    // builder is the expected table state (the order shows where a later range
    // ends in the same page as an earlier one).
    std::vector<Mark> marks;
};

std::vector<ReaderCase> Cases() {
    using namespace std::string_literals;
    // A segment's end is the target plus (last - first), cut to 16 bits. For example, $12 - $FFFF
    // = $123 gives 0x123 + 0xFFED = 0x10110, stored as 0x0110. Likewise, $2000 - $1000 = $5000
    // gives 0x5000 - 0x1000 = 0x4000, and $0000 - $1FFF = $F000 wraps to 0x0FFF. In "small letters
    // are passed over", start 0x5000 and end 0xFFFF mean the entry was read as first 0 and last
    // 0xAFFF.
    return {
        {"worked example",
         std::string(test::kWorkedExample),
         1,
         {{0x5000, 0x6FFF}, {0xD000, 0xDFFF}, {0x8800, 0x88FF}},
         {{0x5000, 0x6FFF, 1}, {0xD000, 0xDFFF, 1}, {0xD000, 0xDFFF, 3}, {0xF000, 0xFFFF, 8}}},
        {"calls in section order, not file order",
         "[bankswitch]\n$5000 - $52FF\n[memattr]\n$5000 - $54FF = 0\n[mapping]\n$0000 - $00FF = "
         "$5000\n",
         1,
         {{0x5000, 0x50FF}},
         {{0x5000, 0x50FF, 1}, {0x5000, 0x54FF, 3}, {0x5000, 0x52FF, 8}}},
        {"empty file", "", 0, {}, {}},
        {"no [mapping]: map untouched", "[memattr]\n$D000 - $DFFF = 2\n", 0, {}, {}},
        {"header in capitals", "[MAPPING]\n$0000 - $0FFF = $5000\n", 0, {}, {}},
        {"zero byte before the header", "\0[mapping]\n$0000 - $0FFF = $5000\n"s, 0, {}, {}},
        {"zero byte ends the text",
         "[mapping]\n$0000 - $0FFF = $5000\n\0$1000 - $1FFF = $6000\n"s,
         1,
         {{0x5000, 0x5FFF}},
         {{0x5000, 0x5FFF, 1}}},
        {"no entry, [memattr] still marks",
         "[mapping]\n[memattr]\n$D000 - $DFFF = 2\n",
         0,
         {},
         {{0xD000, 0xDFFF, 3}}},
        {"entry without '=' takes the next target",
         "[mapping]\n$0000 - $0FFF\n$1000 - $1FFF = $6000\n",
         1,
         {{0x6000, 0x6FFF}},
         {{0x6000, 0x6FFF, 1}}},
        {"last entry without '=' is dropped",
         "[mapping]\n$0000 - $0FFF = $5000\n$1000 - $1FFF\n",
         1,
         {{0x5000, 0x5FFF}},
         {{0x5000, 0x5FFF, 1}}},
        {"five digits end the section",
         "[mapping]\n$0000 - $0FFF = $5000\n$01000 - $1FFF = $6000\n$2000 - $2FFF = $7000\n"
         "[preload]\n$0000 - $00FF = $8800\n",
         1,
         {{0x5000, 0x5FFF}, {0x8800, 0x88FF}},
         {{0x5000, 0x5FFF, 1}}},
        {"five digits in a target", "[mapping]\n$0000 - $0FFF = $05000\n", 0, {}, {}},
        {"small letters end a run",
         "[mapping]\n$0000 - $0fff = $5000\n",
         1,
         {{0x5000, 0x5000}},
         {{0x5000, 0x5000, 1}}},
        {"small letters are passed over",
         "[mapping]\n$a000 - $AFFF = $5000\n",
         1,
         {{0x5000, 0xFFFF}},
         {{0x5000, 0xFFFF, 1}}},
        {"one to four digits",
         "[mapping]\n$0 - $F = $5000\n$12 - $FFFF = $123\n",
         1,
         {{0x5000, 0x500F}, {0x0123, 0x0110}},
         {{0x5000, 0x500F, 1}, {0x0123, 0x0110, 1}}},
        {"commented-out entry",
         "[mapping]\n;$0000 - $0FFF = $5000\n$1000 - $1FFF = $6000\n",
         1,
         {{0x6000, 0x6FFF}},
         {{0x6000, 0x6FFF, 1}}},
        {"indented entry after a comment line",
         "[mapping]\n; program\n    $0000 - $0FFF = $5000\n",
         1,
         {{0x5000, 0x5FFF}},
         {{0x5000, 0x5FFF, 1}}},
        {"comment between the parts of an entry",
         "[mapping]\n$0000 ; from\n - $0FFF ; to\n = $5000\n",
         1,
         {{0x5000, 0x5FFF}},
         {{0x5000, 0x5FFF, 1}}},
        {"'$' in a last-line comment without line feed",
         "[mapping]\n$0000 - $0FFF = $5000\n; old $1000 - $1FFF = $6000",
         1,
         {{0x5000, 0x5FFF}},
         {{0x5000, 0x5FFF, 1}}},
        {"CRLF line ends",
         "[mapping]\r\n; map\r\n$0000 - $0FFF = $5000 ; prog\r\n$1000 - $1FFF = $6000\r\n",
         1,
         {{0x5000, 0x5FFF}, {0x6000, 0x6FFF}},
         {{0x5000, 0x5FFF, 1}, {0x6000, 0x6FFF, 1}}},
        {"CR only: a comment ends the section",
         "[mapping]\r$0000 - $0FFF = $5000 ; prog\r$1000 - $1FFF = $6000\r",
         1,
         {{0x5000, 0x5FFF}},
         {{0x5000, 0x5FFF, 1}}},
        {"CR only: comment before the first entry",
         "[mapping]\r; map\r$0000 - $0FFF = $5000\r[preload]\r$0000 - $00FF = $8800\r",
         1,
         {{0x8800, 0x88FF}},
         {}},
        {"[preload] read without [memattr]",
         "[mapping]\n$0000 - $0FFF = $5000\n[preload]\n$1000 - $10FF = $8800\n$1100 - $11FF = "
         "$8900\n",
         1,
         {{0x5000, 0x5FFF}, {0x8800, 0x88FF}, {0x8900, 0x89FF}},
         {{0x5000, 0x5FFF, 1}}},
        {"[preload] alone gives segments but no marks",
         "[mapping]\n[preload]\n$0000 - $00FF = $8800\n",
         1,
         {{0x8800, 0x88FF}},
         {}},
        {"second [mapping] belongs to [memattr]",
         "[mapping]\n$0000 - $0FFF = $5000\n[memattr]\n[mapping]\n$1000 - $1FFF = $6000\n",
         1,
         {{0x5000, 0x5FFF}},
         {{0x5000, 0x5FFF, 1}, {0x1000, 0x1FFF, 3}}},
        {"duplicate [mapping] is text of the first",
         "[mapping]\n$0000 - $0FFF = $5000\n[mapping]\n$1000 - $1FFF = $6000\n",
         1,
         {{0x5000, 0x5FFF}, {0x6000, 0x6FFF}},
         {{0x5000, 0x5FFF, 1}, {0x6000, 0x6FFF, 1}}},
        {"header named in a comment counts there",
         "; sections: [preload]\n[mapping]\n$0000 - $0FFF = $5000\n[preload]\n$1000 - $10FF = "
         "$8800\n",
         1,
         {{0x5000, 0x5FFF}, {0x8800, 0x88FF}},
         {{0x5000, 0x5FFF, 1}, {0x8800, 0x88FF, 1}}},
        {"text before the first header is ignored",
         "$0000 - $0FFF = $5000\n[mapping]\n$1000 - $1FFF = $6000\n",
         1,
         {{0x6000, 0x6FFF}},
         {{0x6000, 0x6FFF, 1}}},
        {"sections in another order",
         "[bankswitch]\n$F000 - $FFFF\n[preload]\n$3000 - $30FF = $8800\n[mapping]\n$0000 - $1FFF "
         "= $5000\n",
         1,
         {{0x5000, 0x6FFF}, {0x8800, 0x88FF}},
         {{0x5000, 0x6FFF, 1}, {0xF000, 0xFFFF, 8}}},
        {"entry over five lines",
         "[mapping]\n$0000\n-\n$0FFF\n=\n$5000\n",
         1,
         {{0x5000, 0x5FFF}},
         {{0x5000, 0x5FFF, 1}}},
        {"entries on one line",
         "[mapping] $0000-$0FFF=$5000 $1000-$1FFF=$6000",
         1,
         {{0x5000, 0x5FFF}, {0x6000, 0x6FFF}},
         {{0x5000, 0x5FFF, 1}, {0x6000, 0x6FFF, 1}}},
        {"[bankswitch] entry with '='",
         "[mapping]\n$0000 - $0FFF = $5000\n[bankswitch]\n$F000 - $FFFF = $1\n$E000 - $EFFF\n",
         1,
         {{0x5000, 0x5FFF}},
         {{0x5000, 0x5FFF, 1}, {0xF000, 0xFFFF, 8}, {0x0001, 0xEFFF, 8}}},
        {"[memattr] value with '$'",
         "[mapping]\n[memattr]\n$D000 - $DFFF = $2\n$E000 - $EFFF = 1\n",
         0,
         {},
         {{0xD000, 0xDFFF, 3}, {0xE000, 0xEFFF, 3}}},
        {"[memattr] value without digits swallows the next entry",
         "[mapping]\n$0000 - $0FFF = $5000\n[memattr]\n$D000 - $DFFF = ROM\n$E000 - $EFFF = 1\n",
         1,
         {{0x5000, 0x5FFF}},
         {{0x5000, 0x5FFF, 1}, {0xD000, 0xDFFF, 3}}},
        {"segments stored as computed",
         "[mapping]\n$2000 - $1000 = $5000\n$0000 - $1FFF = $F000\n$1000 - $1000 = $5000\n",
         1,
         {{0x5000, 0x4000}, {0xF000, 0x0FFF}, {0x5000, 0x5000}},
         {{0x5000, 0x4000, 1}, {0xF000, 0x0FFF, 1}, {0x5000, 0x5000, 1}}},
    };
}

// Shared by all builders of one test; each test ends by requiring the sink to hold no text, so no
// case may write to it.
class ConfigReaderTest : public ::testing::Test {
  protected:
    RecordingSink sink;
    MemoryOpener opener;
};

// Each case is read twice, once with no notes receiver and once with one, and must give the same
// segments, return value and tables both times.
TEST_F(ConfigReaderTest, ReadsSegmentsAndMarksInOrder) {
    // Warnings are remarks only: a reader that gives them reads the same map.
    test::RecordingNotes notes;
    // One RecordingNotes collects across all cases; its contents are not checked here, only that
    // having it changes nothing.
    for (const ReaderCase& c : Cases())
        for (BuildNotes* receiver :
             {static_cast<BuildNotes*>(nullptr), static_cast<BuildNotes*>(&notes)}) {
            // A fresh builder per pass, so no segments or marks carry over between cases.
            CRomBuilder builder(sink, opener);
            // A null receiver must be accepted and simply yields no notes.
            builder.SetNotes(receiver);
            MemoryFile file(c.text);
            EXPECT_EQ(builder.ParseConfig(file), c.result) << c.name;
            // ASSERT stops the whole test on a count mismatch, so the index loop below never
            // compares slots past the expected list.
            ASSERT_EQ(builder.m_nSegments, c.segments.size()) << c.name;
            for (std::size_t i = 0; i < c.segments.size(); ++i) {
                EXPECT_EQ(builder.m_segments[i].wStart, c.segments[i].start)
                    << c.name << ": segment " << i;
                EXPECT_EQ(builder.m_segments[i].wEnd, c.segments[i].end)
                    << c.name << ": segment " << i;
            }
            // Replaying the marks on an untouched builder gives the state the reader's own
            // MarkRange calls must leave.
            CRomBuilder expected(sink, opener);
            for (const Mark& m : c.marks) expected.MarkRange(m.start, m.end, m.flags);
            // These 16 attribute bytes and 32 range bytes are the whole table state compared.
            for (int i = 0; i < 16; ++i) {
                EXPECT_EQ(builder.m_pageAttr[i], expected.m_pageAttr[i])
                    << c.name << ": attribute byte " << i;
            }
            for (int i = 0; i < 32; ++i) {
                EXPECT_EQ(builder.m_pageRange[i], expected.m_pageRange[i])
                    << c.name << ": range byte " << i;
            }
        }
    EXPECT_TRUE(sink.texts.empty());
}

struct WarningCase {
    const char* name;
    std::string text;
    // Each warning's line and a part of its text, in order; none for a clean file.
    std::vector<std::pair<unsigned, std::string>> warnings;
};

// Each expected entry must be a kWarning note with that exact line number and a text containing
// the given fragment; counts must match first.
TEST_F(ConfigReaderTest, WarnsWhereTheFileIsNotReadAsWritten) {
    const WarningCase cases[] = {
        {"clean worked example", test::kWorkedExample, {}},
        {"comment with a '$' on the last line ends the section quietly",
         "[mapping]\n$0000 - $00FF = $5000\n; old $1000",
         {}},
        {"five-digit address",
         "[mapping]\n$0000 - $0FFF = $5000\n  $01000 - $1FFF = $6000\n$2000 - $2FFF = $7000\n",
         {{3,
           "the [mapping] section ends at this entry: the first address 01000 has more than "
           "four digits"}}},
        {"five-digit target",
         "[preload]\n$0000 - $0FFF = $000050\n[mapping]\n",
         {{2, "target address 000050 has more than four digits"}}},
        {"value that is no number",
         "[mapping]\n[memattr]\n$D000 - $DFFF = ROM\n",
         {{3, "the [memattr] section ends at this entry: no value follows"}}},
        {"last entry without '='",
         "[mapping]\n$0000 - $0FFF = $5000\n$1000 - $1FFF\n",
         {{3, "no \"=\" follows"}}},
        {"'$' without a number",
         "[mapping]\n$0000 - $0FFF = $5000\n$ xyz\n",
         {{3, "no first address follows"}}},
        {"bankswitch entry without its last address",
         "[mapping]\n[bankswitch]\n$F000 -\n",
         {{3, "no last address follows"}}},
        {"header written twice",
         "[mapping]\n$0000 - $00FF = $5000\n[memattr]\n[mapping]\n$1000 - $1FFF = $6000\n",
         {{4,
           "[mapping] appears again: only the one on line 1 opens its section; this one is "
           "read as text of the [memattr] section"}}},
        {"overlapping segments",
         "[mapping]\n$0000 - $0FFF = $5000\n$1000 - $10FF = $6000\n[preload]\n"
         "$1000 - $10FF = $5800\n",
         {{5,
           "the [preload] segment $5800 - $58FF overlaps the [mapping] segment of line 2 "
           "($5000 - $5FFF)"}}},
        {"segments that only touch",
         "[mapping]\n$0000 - $00FF = $5000\n$0100 - $01FF = $5100\n",
         {}},
    };
    for (const WarningCase& c : cases) {
        test::RecordingNotes notes;
        CRomBuilder builder(sink, opener);
        builder.SetNotes(&notes);
        MemoryFile file(c.text);
        // The return value is ignored here; only the notes matter.
        builder.ParseConfig(file);
        // ASSERT keeps the loop below from indexing past the recorded notes.
        ASSERT_EQ(notes.notes.size(), c.warnings.size()) << c.name;
        for (std::size_t i = 0; i < c.warnings.size(); ++i) {
            const BuildNote& note = notes.notes[i];
            EXPECT_EQ(note.kind, BuildNote::Kind::kWarning) << c.name;
            EXPECT_EQ(note.line, c.warnings[i].first) << c.name;
            EXPECT_NE(note.text.find(c.warnings[i].second), std::string::npos)
                << c.name << ": " << note.text;
        }
    }
    // Warnings go to the notes receiver, never to the sink.
    EXPECT_TRUE(sink.texts.empty());
}

// Where the reading is as intended but not what the file seems to say: a
// section cut at a comment that no line feed ends (line ends that are
// carriage returns alone), a header in another letter case. A note each, at
// its line; the reading itself is unchanged.
TEST_F(ConfigReaderTest, NotesWhereTheReadingDiffersFromHowTheFileLooks) {
    // One case of a reading that is kept as written but looks different, expecting kNote entries
    // rather than warnings.
    struct NoteCase {
        const char* name;
        std::string text;
        int segments;  // as read, note or not
        std::vector<std::pair<unsigned, std::string>> notes;
    };
    const NoteCase cases[] = {
        {"carriage returns alone after a comment",
         "[mapping]\r$0000 - $00FF = $5000\r;x\r$0100 - $01FF = $6000\r[preload]\n",
         1,
         {{1,
           "the [mapping] section ends at this comment: no line feed follows it, and a "
           "carriage return alone does not end it; the rest of the section is not read"}}},
        {"carriage returns alone, the comment on a later line",
         "[mapping]\n$0000 - $00FF = $5000\n; old\r$0100 - $01FF = $6000\r",
         1,
         {{3, "the [mapping] section ends at this comment"}}},
        {"carriage return and line feed", "[mapping]\r\n;x\r\n$0000 - $00FF = $5000\r\n", 1, {}},
        {"a last comment with a carriage return and no entry after it",
         "[mapping]\n$0000 - $00FF = $5000\n; end\r",
         1,
         {}},
        {"[Mapping]",
         "; map\n[Mapping]\n$0000 - $00FF = $5000\n",
         0,
         {{2, "[Mapping] is not read as [mapping]: section headers are read in lower case only"}}},
        {"[MEMATTR] beside [mapping]",
         "[mapping]\n$0000 - $00FF = $5000\n[MEMATTR]\n",
         1,
         {{3, "[MEMATTR] is not read as [memattr]"}}},
    };
    for (const NoteCase& c : cases) {
        test::RecordingNotes notes;
        CRomBuilder builder(sink, opener);
        builder.SetNotes(&notes);
        MemoryFile file(c.text);
        builder.ParseConfig(file);
        // m_nSegments is cast so it compares with the plain int in the case.
        EXPECT_EQ(static_cast<int>(builder.m_nSegments), c.segments) << c.name;
        ASSERT_EQ(notes.notes.size(), c.notes.size()) << c.name;
        for (std::size_t i = 0; i < c.notes.size(); ++i) {
            const BuildNote& note = notes.notes[i];
            EXPECT_EQ(note.kind, BuildNote::Kind::kNote) << c.name;
            EXPECT_EQ(note.line, c.notes[i].first) << c.name;
            EXPECT_NE(note.text.find(c.notes[i].second), std::string::npos)
                << c.name << ": " << note.text;
        }
    }
    EXPECT_TRUE(sink.texts.empty());
}

// A segment placed in slot 0 before parsing must stay there; the new one goes in at m_nSegments,
// not at index 0.
TEST_F(ConfigReaderTest, AppendsAfterSegmentsAlreadyInTheList) {
    CRomBuilder builder(sink, opener);
    builder.m_segments[0] = {0x1000, 0x10FF};
    builder.m_nSegments = 1;
    MemoryFile file("[mapping]\n$0000 - $00FF = $5000\n");
    // The return is 1 for the one added segment even though the list was not empty before.
    EXPECT_EQ(builder.ParseConfig(file), 1);
    ASSERT_EQ(builder.m_nSegments, 2u);
    EXPECT_EQ(builder.m_segments[0].wStart, 0x1000);
    EXPECT_EQ(builder.m_segments[1].wStart, 0x5000);
}

// Twelve [mapping] and eight [preload] entries fill exactly twenty slots without an error.
TEST_F(ConfigReaderTest, TwentySegmentsFit) {
    CRomBuilder builder(sink, opener);
    MemoryFile file(test::Entries("[mapping]", 12, 0x1000) + test::Entries("[preload]", 8, 0x8000));
    EXPECT_EQ(builder.ParseConfig(file), 1);
    EXPECT_EQ(builder.m_nSegments, 20u);
    // Slot 19 holds the eighth [preload] entry, counted from its base 0x8000.
    EXPECT_EQ(builder.m_segments[19].wStart, 0x8700);
}

// Each text asks for a twenty-first segment: from [mapping] alone, from [preload] after [mapping],
// or early within a long [preload]. The refusal is an ImageError, and the count must never go past
// 20, even after the throw.
TEST_F(ConfigReaderTest, TwentyFirstSegmentIsRefused) {
    const std::string texts[] = {
        test::Entries("[mapping]", 21, 0x1000),
        test::Entries("[mapping]", 15, 0x1000) + test::Entries("[preload]", 6, 0x8000),
        test::Entries("[mapping]", 1, 0x1000) + test::Entries("[preload]", 30, 0x2000),
    };
    for (const std::string& text : texts) {
        CRomBuilder builder(sink, opener);
        MemoryFile file(text);
        EXPECT_THROW(builder.ParseConfig(file), ImageError);
        EXPECT_LE(builder.m_nSegments, 20u);
    }
}

// File failures, a read failing at offset 40 or a refused length query, leave ParseConfig as
// FileError rather than as a return value, and write nothing to the sink.
TEST_F(ConfigReaderTest, FileErrorsPassOut) {
    {
        CRomBuilder builder(sink, opener);
        MemoryFile file{std::string(test::kWorkedExample)};
        file.FailReadAt(40, kCauseHardIO);
        EXPECT_THROW(builder.ParseConfig(file), FileError);
    }
    {
        CRomBuilder builder(sink, opener);
        MemoryFile file{std::string(test::kWorkedExample)};
        file.FailLengthQuery(kCauseAccessDenied);
        EXPECT_THROW(builder.ParseConfig(file), FileError);
    }
    EXPECT_TRUE(sink.texts.empty());
}

// Input text, set of wanted characters, expected result and the text left after the call.
struct SkipCase {
    std::string_view text;
    std::string_view set;
    bool ok;
    std::string_view rest;
};

// The cases show these rules. On success, the text starts at the first wanted character outside a
// comment. A ';' comment runs to the next line feed, and a lone carriage return does not end it.
// On failure, the text is cut only past comments a line feed closed, so "; a $\n; b $\n x" leaves
// " x" while "\r; c\r$1" stays whole.
TEST(SkipToAnyOf, StopsAtTheFirstWantedCharacterOutsideComments) {
    const SkipCase cases[] = {
        {"ab $12", "$", true, "$12"},
        {"$1", "$", true, "$1"},
        {"abc", "$", false, "abc"},
        {"", "$", false, ""},
        {"x ; y\n-", "-", true, "-"},
        {"$1 ; c", "$", true, "$1 ; c"},
        {"; c $1\n$2", "$", true, "$2"},
        {"; c $1", "$", false, "; c $1"},
        {"; a $\n; b $\n x", "$", false, " x"},  // keeps the cuts made so far
        {"; c\r\n$1", "$", true, "$1"},
        {"\r; c\r$1", "$", false, "\r; c\r$1"},
        {"; 1\nxA", "0123456789ABCDEF", true, "A"},
        {"ab=", "=", true, "="},
        {"; $1\n ; $2\n $3", "$", true, "$3"},         // a comment on the line after a comment
        {"a\nb ; $1\n-$2 ; =", "-", true, "-$2 ; ="},  // line feed before the ";"
        {"7 ; 8\n", "0123456789ABCDEF", true, "7 ; 8\n"},
    };
    for (const SkipCase& c : cases) {
        std::string_view text = c.text;
        EXPECT_EQ(SkipToAnyOf(text, c.set), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(text, c.rest) << '"' << c.text << '"';
    }
}

// dollar says whether a '$' must come first; value is checked against the sentinel when the read
// fails.
struct HexCase {
    std::string_view text;
    bool dollar;
    bool ok;
    int value;
    std::string_view rest;
};

// With dollar set, a missing '$' fails and leaves the text whole. After the '$', the read skips to
// the next capital hex digit, passing comments, and a run of small letters stops it ("$0fff" reads
// 0 and leaves "fff"). Five or more digits fail even when the value is small ("$00001"), leaving
// the text after the '$'. With no capital hex digit at all ("$abc"), the text is restored in full.
TEST(ReadHexValue, ReadsOneToFourCapitalHexDigits) {
    // Sentinel that shows the value was not written when the read fails.
    constexpr int kUntouched = -7;
    const HexCase cases[] = {
        {"$1234 rest", true, true, 0x1234, " rest"},
        {"$FFFF", true, true, 0xFFFF, ""},
        {"$0", true, true, 0, ""},
        {"1234", false, true, 0x1234, ""},
        {"1234", true, false, kUntouched, "1234"},
        {"= ROM 12", false, true, 0x12, ""},
        {"$ xyz 12", true, true, 0x12, ""},
        {"$0fff", true, true, 0, "fff"},
        {"$12345", true, false, kUntouched, "12345"},
        {"$00001", true, false, kUntouched, "00001"},
        {"$abc", true, false, kUntouched, "$abc"},
        {"= ; 5\nA", false, true, 0xA, ""},
        {"", false, false, kUntouched, ""},
    };
    for (const HexCase& c : cases) {
        std::string_view text = c.text;
        int value = kUntouched;
        EXPECT_EQ(ReadHexValue(text, value, c.dollar), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(text, c.rest) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace kw
