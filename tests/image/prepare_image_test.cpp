// The one check-and-build step: each refusal with its messages in order and
// the step that refused, the options that make the dialogs', the command
// line's and the page's variants, and the image it hands over.

#include "image/prepare_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "image/rom_builder.h"
#include "tests/support/memory_opener.h"
#include "tests/support/pattern_bytes.h"
#include "tests/support/recording_notes.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace kw {
namespace {

using test::PatternBytes;
using test::RecordingSink;
using test::TempDir;
using Strings = std::vector<std::string>;

// In every failing read or build below, this text follows the cause's text.
constexpr const char* kReadError = "Error reading ROM!";

class PrepareImageTest : public ::testing::Test {
  protected:
    // Runs the fixture's job with default sources, sending messages to sink.
    PreparedImage Prepare() { return PrepareImage(job, sink); }
    // The image an 8192-byte binary builds to: a well-formed .rom.
    std::string GoodRom() {
        // An 8192-byte binary with no configuration builds successfully, so its image serves as a
        // well-formed .rom.
        job.binary = dir.Write("game.bin", PatternBytes(8192));
        const PreparedImage built = Prepare();
        EXPECT_TRUE(built.ok);
        // Resets the sink so the build's messages do not mix into the messages the calling test
        // checks.
        sink = RecordingSink{};
        return std::string(reinterpret_cast<const char*>(built.image.bytes.get()),
                           built.image.length);
    }

    TempDir dir;
    RecordingSink sink;
    ImageJob job;
};

// ---- the name rule, in each front end's words ----

struct NameCase {
    const char* name;
    NameRuleDetail wording;
    const char* detail;
};

class NameRule : public PrepareImageTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameRule, RefusesBeforeAnyFileIsLookedAt) {
    // The file does not exist, so a kName refusal rather than kInput shows that the name is
    // checked before any file.
    job.binary = dir / GetParam().name;  // does not exist: the name is refused first
    job.nameDetail = GetParam().wording;
    const PreparedImage prepared = Prepare();
    EXPECT_FALSE(prepared.ok);
    EXPECT_EQ(prepared.refusal, ImageRefusal::kName);
    EXPECT_FALSE(prepared.image.bytes);
    EXPECT_EQ(sink.texts, Strings{"You must specify a binary to download!"});
    EXPECT_EQ(sink.details, Strings{GetParam().detail});

    // CheckBinaryName called on its own must give the same detail as the full step.
    RecordingSink alone;
    EXPECT_FALSE(CheckBinaryName(job.binary, GetParam().wording, alone));
    EXPECT_EQ(alone.details, sink.details);
}

INSTANTIATE_TEST_SUITE_P(
    Wordings, NameRule,
    ::testing::Values(
        NameCase{"game.txt", NameRuleDetail::kSentence,
                 "The file name must end in .bin, .itv or .rom."},
        NameCase{"game.bi", NameRuleDetail::kClause,
                 "the binary's name must end in .bin, .rom or .itv"},
        NameCase{"game.bin.cfg", NameRuleDetail::kNone, ""}),
    [](const auto& p) {
        // Turns each wording into a test name; kNone falls through to "None".
        switch (p.param.wording) {
            case NameRuleDetail::kSentence:
                return std::string("Sentence");
            case NameRuleDetail::kClause:
                return std::string("Clause");
            case NameRuleDetail::kNone:
                break;
        }
        return std::string("None");
    });

TEST_F(PrepareImageTest, EveryEndingOfABinaryPassesTheNameRule) {
    // Endings pass in any letter case, and ".rom" passes even with nothing before the dot; only
    // the empty name is refused.
    for (const char* name : {"a.bin", "B.ITV", "c.Rom", ".rom"}) {
        RecordingSink quiet;
        EXPECT_TRUE(CheckBinaryName(name, NameRuleDetail::kSentence, quiet)) << name;
        EXPECT_TRUE(quiet.texts.empty()) << name;
    }
    RecordingSink empty;
    EXPECT_FALSE(CheckBinaryName("", NameRuleDetail::kClause, empty));
}

// ---- the files: kind and read access, before anything opens them ----

struct InputCase {
    const char* name;
    // Makes the job's files in `dir`.
    void (*arrange)(const TempDir& dir, ImageJob& job);
    // texts and details pair by index, so each text's detail sits at the same position.
    Strings texts;
    Strings details;  // "{dir}" stands for the folder
};

class InputFault : public PrepareImageTest, public ::testing::WithParamInterface<InputCase> {};

// Replaces only the first "{dir}", which is all any case uses.
std::string Expand(std::string text, const TempDir& dir) {
    const std::string key = "{dir}";
    if (const auto at = text.find(key); at != std::string::npos)
        text.replace(at, key.size(), dir.Path().string());
    return text;
}

TEST_P(InputFault, IsRefusedWithTheFileAndWhy) {
    GetParam().arrange(dir, job);
    const PreparedImage prepared = Prepare();
    EXPECT_FALSE(prepared.ok);
    EXPECT_EQ(prepared.refusal, ImageRefusal::kInput);
    EXPECT_EQ(sink.texts, GetParam().texts);
    Strings details;
    for (const std::string& d : GetParam().details) details.push_back(Expand(d, dir));
    EXPECT_EQ(sink.details, details);
}

INSTANTIATE_TEST_SUITE_P(
    Files, InputFault,
    ::testing::Values(
        InputCase{"MissingBinary",
                  [](const TempDir& dir, ImageJob& job) { job.binary = dir / "missing.bin"; },
                  {"The file could not be located.", kReadError},
                  {"{dir}/missing.bin: No such file or directory", ""}},
        InputCase{"FifoBinary",
                  [](const TempDir& dir, ImageJob& job) {
                      job.binary = dir / "pipe.bin";
                      // An ASSERT here returns only from this lambda, so the test goes on to
                      // Prepare.
                      ASSERT_EQ(mkfifo(job.binary.c_str(), 0600), 0);
                  },
                  {"The file could not be accessed.", kReadError},
                  {"{dir}/pipe.bin: a FIFO, not a regular file", ""}},
        InputCase{"MissingConfiguration",
                  [](const TempDir& dir, ImageJob& job) {
                      job.binary = dir.Write("game.bin", PatternBytes(8192));
                      job.config = dir / "missing.cfg";
                  },
                  {"The file could not be located.", kReadError},
                  {"{dir}/missing.cfg: No such file or directory", ""}},
        InputCase{"ConfigurationIsAFolder",
                  [](const TempDir& dir, ImageJob& job) {
                      job.binary = dir.Write("game.bin", PatternBytes(8192));
                      std::filesystem::create_directory(dir.Path() / "folder.cfg");
                      job.config = dir / "folder.cfg";
                  },
                  {"The file could not be accessed.", kReadError},
                  {"{dir}/folder.cfg: a folder, not a file", ""}},
        InputCase{"BinaryBeforeConfiguration",
                  [](const TempDir& dir, ImageJob& job) {
                      // With both files missing, only the binary is reported, so the binary is
                      // checked first and the step stops at the first fault.
                      job.binary = dir / "missing.bin";
                      job.config = dir / "missing.cfg";
                  },
                  {"The file could not be located.", kReadError},
                  {"{dir}/missing.bin: No such file or directory", ""}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PrepareImageTest, AnUnreadableBinaryIsNamedWithTheSystemsWords) {
    // Root reads files whatever their permission bits, so mode 0 would not stop it.
    if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
    job.binary = dir.Write("locked.bin", PatternBytes(8192));
    ASSERT_EQ(chmod(job.binary.c_str(), 0), 0);
    EXPECT_EQ(Prepare().refusal, ImageRefusal::kInput);
    EXPECT_EQ(sink.texts, (Strings{"The file could not be accessed.", kReadError}));
    // The detail uses the system's own wording for the errno, after the path.
    EXPECT_EQ(sink.details, (Strings{job.binary + ": Permission denied", ""}));
}

// A .rom is sent as it is: its configuration is never read, so never checked.
TEST_F(PrepareImageTest, TheConfigurationOfARomIsNotLookedAt) {
    const std::string rom = GoodRom();
    job.binary = dir.Write("game.rom", rom);
    // The missing configuration would be refused for a .bin, but here the step succeeds.
    job.config = dir / "missing.cfg";
    const PreparedImage prepared = Prepare();
    EXPECT_TRUE(prepared.ok);
    EXPECT_TRUE(sink.texts.empty());
}

// The dialogs leave a file's faults to the builder, which names them its way.
TEST_F(PrepareImageTest, WithoutTheFileChecksTheBuilderSaysWhatIsMissing) {
    job.binary = dir / "missing.bin";
    // With the file checks off the step gets as far as the builder, so the refusal is kBuild while
    // the texts match the kInput case.
    job.checkFiles = false;
    const PreparedImage prepared = Prepare();
    EXPECT_EQ(prepared.refusal, ImageRefusal::kBuild);
    EXPECT_EQ(sink.texts, (Strings{"The file could not be located.", kReadError}));
    EXPECT_EQ(sink.details, (Strings{job.binary + ": No such file or directory", ""}));
}

// ---- the build ----

TEST_F(PrepareImageTest, ABinaryIsBuiltAsTheBuilderMakesIt) {
    job.binary = dir.Write("game.bin", PatternBytes(8192));
    const PreparedImage prepared = Prepare();
    ASSERT_TRUE(prepared.ok);
    EXPECT_EQ(prepared.refusal, ImageRefusal::kNone);
    EXPECT_TRUE(sink.texts.empty());

    RecordingSink quiet;
    CRomBuilder builder(quiet);
    // The expected image comes from calling the builder directly, into a buffer of kImageCapacity
    // bytes.
    std::vector<std::uint8_t> expected(kImageCapacity);
    std::uint32_t length = 0;
    ASSERT_EQ(builder.BuildImage(job.binary, "", expected.data(), kImageCapacity, &length), 1);
    // The built image is 8249 bytes, 57 more than the 8192-byte binary.
    ASSERT_EQ(prepared.image.length, 8249u);
    EXPECT_EQ(std::vector<std::uint8_t>(prepared.image.bytes.get(),
                                        prepared.image.bytes.get() + prepared.image.length),
              std::vector<std::uint8_t>(expected.begin(), expected.begin() + length));
}

// The builder's refusals come first, then the read error; no image is left.
TEST_F(PrepareImageTest, ABuildThatFailsLeavesNoImage) {
    // 100 bytes fit no layout, so the builder reports "Bad File size!" before the read error.
    job.binary = dir.Write("odd.bin", PatternBytes(100));
    const PreparedImage prepared = Prepare();
    EXPECT_FALSE(prepared.ok);
    EXPECT_EQ(prepared.refusal, ImageRefusal::kBuild);
    EXPECT_FALSE(prepared.image.bytes);
    EXPECT_EQ(sink.texts, (Strings{"Bad File size!", kReadError}));
}

TEST_F(PrepareImageTest, TheBuildersNotesGoWhereTheJobSays) {
    test::RecordingNotes notes;
    job.binary = dir.Write("game.bin", PatternBytes(8192));
    job.config = dir.Write("empty.cfg", "");
    job.notes = &notes;
    EXPECT_TRUE(Prepare().ok);
    EXPECT_TRUE(sink.texts.empty());
    ASSERT_EQ(notes.notes.size(), 1u);
    // The single note is tied to the empty configuration file, not to the binary.
    EXPECT_EQ(notes.notes[0].file, job.config);
}

TEST_F(PrepareImageTest, FilesComeThroughTheGivenOpener) {
    test::MemoryOpener files;
    files.Add("mem.rom", std::string(3000, '\x0A'));
    job.binary = "mem.rom";
    // force means the .rom's bytes are sent whatever its check finds.
    job.force = true;
    job.checkFiles = false;  // nothing of it is on disk
    // The opener replaces the disk, and allocate is left empty.
    const PreparedImage prepared = PrepareImage(job, sink, ImageSources{&files, {}});
    ASSERT_TRUE(prepared.ok);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(prepared.image.bytes.get()),
                          prepared.image.length),
              std::string(3000, '\x0A'));
    // Only the binary is opened through the opener; no configuration is requested.
    EXPECT_EQ(files.Opened(), Strings{"mem.rom"});
}

TEST_F(PrepareImageTest, TheBufferHasTheCartridgesCapacityAndItsFailureIsTold) {
    job.binary = dir.Write("game.bin", PatternBytes(8192));
    std::size_t asked = 0;
    ImageSources sources;
    sources.allocate = [&](std::size_t size) {
        asked = size;
        return std::make_unique<std::uint8_t[]>(size);
    };
    EXPECT_TRUE(PrepareImage(job, sink, sources).ok);
    // The buffer asked for is 132000 bytes, the cartridge capacity, not the binary's 8192.
    EXPECT_EQ(asked, 132000u);

    sources.allocate = [](std::size_t) -> std::unique_ptr<std::uint8_t[]> {
        // The allocation failure is thrown, not returned as null, and the step must turn it into
        // kNoMemory.
        throw std::bad_alloc();
    };
    const PreparedImage prepared = PrepareImage(job, sink, sources);
    EXPECT_EQ(prepared.refusal, ImageRefusal::kNoMemory);
    EXPECT_EQ(sink.texts, Strings{"Error allocating memory form rom!"});
}

// ---- the image: a .rom the cartridge would reject, and the empty image ----

TEST_F(PrepareImageTest, AnEmptyImageIsRefusedOnlyWhereItCouldNotBeSent) {
    job.binary = dir.Write("empty.rom", "");
    PreparedImage prepared = Prepare();
    // An empty .rom reaches the image check and is refused as kEmpty, with no buffer kept.
    EXPECT_EQ(prepared.refusal, ImageRefusal::kEmpty);
    EXPECT_FALSE(prepared.image.bytes);
    EXPECT_EQ(sink.texts, Strings{"The ROM image is empty!"});

    sink = RecordingSink{};
    job.refuseEmpty = false;  // `build` writes it, the page hands it over
    prepared = Prepare();
    EXPECT_TRUE(prepared.ok);
    // With refuseEmpty off, the same file gives a successful image of length 0.
    EXPECT_EQ(prepared.image.length, 0u);
    EXPECT_TRUE(sink.texts.empty());
}

// An empty binary, where the job refuses it: before the build (with a
// configuration it would make an image of zeros) and before any buffer, the
// file named; through the job's opener too. Where the job does not, the
// dialogs' behaviour: the configuration's image.
struct EmptyBinaryCase {
    const char* name;
    const char* binary;
    bool withConfig;
    bool build;
    bool throughOpener;
    const char* text;
};

class EmptyBinary : public PrepareImageTest,
                    public ::testing::WithParamInterface<EmptyBinaryCase> {};

TEST_P(EmptyBinary, IsRefusedNamingTheFileWhereTheJobSays) {
    const EmptyBinaryCase& c = GetParam();
    job.binary = dir.Write(c.binary, "");
    if (c.withConfig) job.config = dir.Write("map.cfg", "[mapping]\n$0000 - $00FF = $5000\n");
    job.build = c.build;
    // refuseEmpty is turned off so only refuseEmptyBinary can produce the refusal checked below.
    job.refuseEmpty = false;  // the empty image's own refusal is not what is tested
    job.refuseEmptyBinary = true;
    bool allocated = false;
    ImageSources sources;
    sources.allocate = [&](std::size_t size) {
        allocated = true;
        return std::make_unique<std::uint8_t[]>(size);
    };
    test::MemoryOpener opener;
    if (c.throughOpener) {
        opener.Add(job.binary, "");
        if (c.withConfig) opener.Add(job.config, "[mapping]\n$0000 - $00FF = $5000\n");
        sources.files = &opener;
        // The files exist only in the opener, so the disk checks are turned off.
        job.checkFiles = false;
    }
    const PreparedImage prepared = PrepareImage(job, sink, sources);
    EXPECT_FALSE(prepared.ok);
    EXPECT_EQ(prepared.refusal, ImageRefusal::kEmptyBinary);
    // The refusal comes before any buffer is allocated.
    EXPECT_FALSE(allocated);
    EXPECT_EQ(sink.texts, Strings{c.text});
    // The detail names the binary and its 0 bytes, even when it was reached through the opener.
    EXPECT_EQ(sink.details, Strings{job.binary + ": the file is empty (0 bytes)"});

    // Only cases that have a configuration and build go on to show the image made without the
    // refusal.
    if (!c.withConfig || !c.build) return;
    sink = RecordingSink{};
    job.refuseEmptyBinary = false;
    const PreparedImage zeros = PrepareImage(job, sink, sources);
    ASSERT_TRUE(zeros.ok);
    // Without the refusal, the configuration alone yields an image longer than 512 bytes.
    EXPECT_GT(zeros.image.length, 512u);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, EmptyBinary,
    ::testing::Values(
        EmptyBinaryCase{"BinWithConfig", "empty.bin", true, true, false, "The binary is empty!"},
        EmptyBinaryCase{"ItvAlone", "empty.itv", false, true, false, "The binary is empty!"},
        EmptyBinaryCase{"Rom", "empty.rom", false, true, false, "The ROM image is empty!"},
        EmptyBinaryCase{"ChecksAlone", "empty.bin", true, false, false, "The binary is empty!"},
        EmptyBinaryCase{"ThroughTheOpener", "empty.bin", true, true, true, "The binary is empty!"}),
    [](const auto& p) { return std::string(p.param.name); });

struct RomCase {
    const char* name;
    bool build;
    bool force;
    bool ok;
};

class RomCheck : public PrepareImageTest, public ::testing::WithParamInterface<RomCase> {};

// A .rom whose last byte is changed fails its CRC: refused with the first
// fault unless forced, whether or not the step builds.
TEST_P(RomCheck, AMalformedRomIsRefusedUnlessForced) {
    std::string rom = GoodRom();
    // Inverting the last byte's bits breaks the CRC while keeping the image's length.
    rom.back() = static_cast<char>(rom.back() ^ 0xFF);
    job.binary = dir.Write("bad.rom", rom);
    job.build = GetParam().build;
    job.force = GetParam().force;
    const PreparedImage prepared = Prepare();
    EXPECT_EQ(prepared.ok, GetParam().ok);
    if (GetParam().ok) {
        EXPECT_TRUE(sink.texts.empty());
        // A forced .rom carries an image only when the step builds; the checks alone produce none.
        EXPECT_EQ(prepared.image.bytes != nullptr, GetParam().build);
        return;
    }
    EXPECT_EQ(prepared.refusal, ImageRefusal::kMalformed);
    EXPECT_FALSE(prepared.image.bytes);
    EXPECT_EQ(sink.texts, Strings{"The ROM image is malformed!"});
    ASSERT_EQ(sink.details.size(), 1u);
    // The detail must begin with the path and ": fault at offset ", followed by the offset.
    EXPECT_EQ(sink.details[0].rfind(job.binary + ": fault at offset ", 0), 0u) << sink.details[0];
    EXPECT_NE(sink.details[0].find("--force sends it all the same"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Modes, RomCheck,
                         ::testing::Values(RomCase{"Built", true, false, false},
                                           RomCase{"Checked", false, false, false},
                                           RomCase{"BuiltForced", true, true, true},
                                           RomCase{"CheckedForced", false, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PrepareImageTest, AWellFormedRomPassesAsItIs) {
    const std::string rom = GoodRom();
    job.binary = dir.Write("good.rom", rom);
    const PreparedImage prepared = Prepare();
    ASSERT_TRUE(prepared.ok);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(prepared.image.bytes.get()),
                          prepared.image.length),
              rom);
}

// The checks alone build nothing, and leave what only a build finds (a size
// no layout fits, a .rom too long or empty) to the build.
TEST_F(PrepareImageTest, TheChecksAloneLeaveTheBuildsFaultsToTheBuild) {
    // With build off, no buffer should be allocated and no image returned.
    job.build = false;
    bool allocated = false;
    ImageSources sources;
    sources.allocate = [&](std::size_t size) {
        allocated = true;
        return std::make_unique<std::uint8_t[]>(size);
    };
    for (const auto& [name, bytes] :
         {std::pair<const char*, std::vector<std::uint8_t>>{"odd.bin", PatternBytes(100)},
          {"long.rom", PatternBytes(kImageCapacity + 1)},
          {"empty.rom", {}}}) {
        job.binary = dir.Write(name, bytes);
        const PreparedImage checked = PrepareImage(job, sink, sources);
        EXPECT_TRUE(checked.ok) << name;
        EXPECT_FALSE(checked.image.bytes) << name;
    }
    EXPECT_FALSE(allocated);
    // None of the three files produced a message from the checks alone.
    EXPECT_TRUE(sink.texts.empty());

    job.binary = dir / "missing.bin";
    // The input checks still run without a build: a missing binary is refused as kInput.
    EXPECT_EQ(PrepareImage(job, sink, sources).refusal, ImageRefusal::kInput);
}

}  // namespace
}  // namespace kw
