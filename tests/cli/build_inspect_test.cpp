// kestrelwing-cli build and inspect, run as a user would.
#include <gmock/gmock.h>
#include <sys/sysmacros.h>

#include <map>
#include <tuple>

#include "e2e_support.h"
#include "image/crc16.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;

struct Segment {
    std::uint16_t start;
    std::uint16_t end;
};

// Appends the CRC of every byte from `from` to the current end, high byte first, so a record's CRC
// covers its two range bytes and its data, and the tables' CRC covers both tables.
void AppendCrc(Bytes& out, std::size_t from) {
    const std::uint16_t crc = Crc16::Of(out.data() + from, out.size() - from);
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
}

// The image the cartridge expects: the segments' data taken from the binary
// in order, every range whole blocks (range table untouched), `attr` the
// attribute bytes that are not 0.
Bytes ImageOf(const Bytes& binary, const std::vector<Segment>& segments,
              const std::map<int, std::uint8_t>& attr) {
    // The count goes in one byte, followed by its complement: one segment gives 0x01, 0xFE. The
    // casts wrap above 255 segments, which no case here reaches.
    const auto count = static_cast<std::uint8_t>(segments.size());
    Bytes out{0xA8, count, static_cast<std::uint8_t>(count ^ 0xFF)};
    // Segments take the binary's bytes one after another, with no gap and no zero fill, so the
    // binary must hold at least the sum of all the segments' lengths.
    std::size_t taken = 0;
    for (const Segment& s : segments) {
        // Where this record starts, so that its CRC also covers the two range bytes pushed next.
        const std::size_t record = out.size();
        out.push_back(static_cast<std::uint8_t>(s.start >> 8));
        out.push_back(static_cast<std::uint8_t>(s.end >> 8));
        // Two bytes per address, counted inclusively: $5000 - $6FFF gives 2 * 8192 = 16384 bytes.
        const std::size_t length = 2u * (s.end - s.start + 1u);
        out.insert(out.end(), binary.begin() + static_cast<std::ptrdiff_t>(taken),
                   binary.begin() + static_cast<std::ptrdiff_t>(taken + length));
        taken += length;
        AppendCrc(out, record);
    }
    // The tables are the 16 attribute bytes and then 32 bytes of 0x07, closed by one CRC over
    // those 48 bytes. For one segment of 8192 bytes the image is 3 + (2 + 8192 + 2) + 50 = 8249
    // bytes.
    const std::size_t tables = out.size();
    // An index that is absent from attr gives 0x00.
    for (int i = 0; i < 16; ++i) out.push_back(attr.count(i) ? attr.at(i) : 0x00);
    out.insert(out.end(), 32, 0x07);
    AppendCrc(out, tables);
    return out;
}

// Each test gets a fresh TempDir. Build runs `build` in it with the given arguments and always
// appends --output out.rom, so every check reads that one path.
class BuildTest : public ::testing::Test {
  protected:
    RunResult Build(const std::vector<std::string>& args) {
        std::vector<std::string> all{"build"};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"--output", output.string()});
        // The status, out and err of the returned RunResult are what the tests check.
        return RunCli(dir, all);
    }
    TempDir dir;
    // Declared after dir, so dir already exists when this is initialised from it.
    fs::path output = dir / "out.rom";
};

// ---- every route builds exactly the image ----

struct BuildRouteCase {
    const char* name;
    // The binary's name inside the temporary folder. Its extension differs from case to case.
    const char* file;
    // The byte count of the TestPattern binary that is written.
    std::size_t size;
    bool config;
    // Empty means the image is expected to equal the binary byte for byte.
    std::vector<Segment> segments;
    // Attribute indices and the values passed on to ImageOf.
    std::map<int, std::uint8_t> attr;
    bool force = false;  // bytes no cartridge would take, passed through all the same
};

class BuildRouteTest : public BuildTest, public ::testing::WithParamInterface<BuildRouteCase> {};

TEST_P(BuildRouteTest, WritesExactlyTheImage) {
    const BuildRouteCase& c = GetParam();
    // Built with the same seed as BadCrcRom's binary, and ImageOf slices these very bytes, so the
    // expected image matches byte for byte.
    const Bytes binary = TestPattern(c.size, 5);
    WriteBytes(dir / c.file, binary);
    std::vector<std::string> args{dir / c.file};
    // These expected segments and attributes are what the build must derive from kWorkedExample.
    if (c.config) {
        WriteText(dir / "game.cfg", kWorkedExample);
        args.insert(args.end(), {"--config", dir / "game.cfg"});
    }
    if (c.force) args.push_back("--force");

    const RunResult built = Build(args);

    ASSERT_EQ(built.status, 0) << built.err;
    // A clean build writes nothing to stderr, not even a note.
    EXPECT_EQ(built.err, "");
    // With no segments listed, the case expects the file to be passed through unchanged.
    const Bytes expected = c.segments.empty() ? binary : ImageOf(binary, c.segments, c.attr);
    EXPECT_EQ(ReadBytes(output), expected);
}

// Size32768's segments take 16384 + 8192 + 8192 = 32768 bytes, and ThreeSegmentConfig's take 16384
// + 8192 + 512 = 25088 bytes, exactly each binary. RomPassthrough needs --force for its 1000
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Routes, BuildRouteTest,
    ::testing::Values(BuildRouteCase{"RomPassthrough", "game.Rom", 1000, false, {}, {}, true},
                      BuildRouteCase{
                          "Size8192", "game.bin", 8192, false, {{0x5000, 0x5FFF}}, {{5, 0x11}}},
                      BuildRouteCase{"Size32768",
                                "game.itv",
                                32768,
                                false,
                                {{0x5000, 0x6FFF}, {0xD000, 0xDFFF}, {0xF000, 0xFFFF}},
                                {{5, 0x11}, {6, 0x11}, {13, 0x11}, {15, 0x11}}},
                      BuildRouteCase{"ThreeSegmentConfig",
                                "game.bin",
                                25088,
                                true,
                                {{0x5000, 0x6FFF}, {0xD000, 0xDFFF}, {0x8800, 0x88FF}},
                                {{5, 0x11}, {6, 0x11}, {13, 0x33}, {15, 0x88}}}),
    [](const auto& p) { return std::string(p.param.name); });

// The known image of an 8192-byte binary whose byte i is i mod 256: pins the
// CRCs independently of the helper above.
TEST_F(BuildTest, CountingBinaryGivesTheKnownImage) {
    Bytes binary(8192);
    // The cast truncates, so byte i is i mod 256: 0x00 to 0xFF, repeated 32 times.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<std::uint8_t>(i);
    WriteBytes(dir / "count.bin", binary);

    ASSERT_EQ(Build({dir / "count.bin"}).status, 0);

    const Bytes image = ReadBytes(output);
    // 3 header bytes + (2 range bytes + 8192 data bytes + 2 CRC bytes) + 50 bytes of tables and
    // CRC.
    ASSERT_EQ(image.size(), 8249u);
    // Header 0xA8, count 1, its complement 0xFE, then 0x50 and 0x5F, the high bytes of $5000 and
    // $5FFF.
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 5), (Bytes{0xA8, 0x01, 0xFE, 0x50, 0x5F}));
    // The record CRC sits at offset 3 + 2 + 8192 = 8197.
    EXPECT_EQ(Bytes(image.begin() + 8197, image.begin() + 8199), (Bytes{0xF3, 0x11}));
    // The table CRC is the image's last two bytes.
    EXPECT_EQ(Bytes(image.end() - 2, image.end()), (Bytes{0x70, 0x4C}));
}

// ---- a failed build explains itself and leaves no file ----

struct FailureCase {
    const char* name;
    const char* file;  // created with 1000 bytes unless "missing" is in its name
    std::vector<std::string> messages;
    const char* config = nullptr;  // a folder when "folder" is in its name, else not created
};

class BuildFailureTest : public BuildTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BuildFailureTest, ExitsOneWithItsMessagesAndNoFile) {
    const FailureCase& c = GetParam();
    const std::string file = c.file;
    // A name containing "missing" is never written, so the CLI meets a path that does not exist.
    if (file.find("missing") == std::string::npos) WriteBytes(dir / file, TestPattern(1000));
    std::vector<std::string> args{dir / file};
    if (c.config) {
        if (std::string(c.config).find("folder") != std::string::npos)
            fs::create_directory(dir / c.config);
        // The config is passed whether or not it was created, so a missing config is reported by
        // the CLI itself.
        args.insert(args.end(), {"--config", dir / c.config});
    }

    const RunResult built = Build(args);

    EXPECT_EQ(built.status, 1);
    // Messages must appear in the listed order. Each search starts one past the previous match,
    // and a miss leaves the start where it was, so the later messages are still checked.
    std::size_t from = 0;
    for (const auto& message : c.messages) {
        const auto at = built.err.find(message, from);
        EXPECT_NE(at, std::string::npos) << "missing, or out of order: " << message << "\n"
                                         << built.err;
        if (at != std::string::npos) from = at + 1;
    }
    // A failed build must not leave even a partial out.rom behind.
    EXPECT_FALSE(fs::exists(output));
}

// odd.bin's 1000 bytes match none of the four layout sizes. NameNotAccepted checks only that one
// message for the .txt name.
INSTANTIATE_TEST_SUITE_P(
    Failures, BuildFailureTest,
    ::testing::Values(
        FailureCase{"NoLayoutSize",
                    "odd.bin",
                    {"Bad File size!", "odd.bin is 1000 bytes", "8192, 16384, 24576 or 32768 bytes",
                     "Error reading ROM!"}},
        FailureCase{"MissingBinary",
                    "missing.bin",
                    {"The file could not be located.", "missing.bin: No such file or directory",
                     "Error reading ROM!"}},
        FailureCase{"MissingConfiguration",
                    "odd.bin",
                    {"The file could not be located.", "missing.cfg: No such file or directory",
                     "Error reading ROM!"},
                    "missing.cfg"},
        FailureCase{"ConfigurationIsAFolder",
                    "odd.bin",
                    {"The file could not be accessed.", "folder.cfg: a folder, not a file",
                     "Error reading ROM!"},
                    "folder.cfg"},
        FailureCase{"NameNotAccepted", "game.txt", {"You must specify a binary to download!"}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- what `download` refuses, `build` refuses too, unless --force ----

struct ForcedCase {
    const char* name;
    const char* file;
    // A function that makes the file's contents, so each case writes its bytes fresh.
    Bytes (*bytes)();
    bool config;
    std::vector<std::string> messages;  // {file} is the binary's path
    std::size_t forcedSize;             // of the image --force writes
};

Bytes BadCrcRom() {
    // Starts from a well-formed 8249-byte image. Flipping the last byte spoils only the low byte
    // of the table CRC.
    Bytes image = ImageOf(TestPattern(8192, 5), {{0x5000, 0x5FFF}}, {{5, 0x11}});
    image.back() ^= 0xFF;
    return image;
}

class BuildForcedTest : public BuildTest, public ::testing::WithParamInterface<ForcedCase> {};

// Runs the same build twice in the same folder: first it must be refused and leave no output, then
// with --force added it must write an image of forcedSize.
TEST_P(BuildForcedTest, RefusesWithoutForceAndBuildsWithIt) {
    const ForcedCase& c = GetParam();
    const fs::path binary = dir / c.file;
    WriteBytes(binary, c.bytes());
    std::vector<std::string> args{binary};
    if (c.config) {
        WriteText(dir / "game.cfg", kWorkedExample);
        args.insert(args.end(), {"--config", dir / "game.cfg"});
    }

    const RunResult refused = Build(args);

    EXPECT_EQ(refused.status, 1);
    std::size_t from = 0;
    for (std::string message : c.messages) {
        // 6 is the length of "{file}". Only its first occurrence in a message is replaced.
        if (const auto at = message.find("{file}"); at != std::string::npos)
            message.replace(at, 6, binary.string());
        const auto at = refused.err.find(message, from);
        EXPECT_NE(at, std::string::npos) << "missing, or out of order: " << message << "\n"
                                         << refused.err;
        if (at != std::string::npos) from = at + 1;
    }
    EXPECT_FALSE(fs::exists(output));

    // The second run reuses args unchanged, with --force added at the end.
    args.push_back("--force");
    const RunResult forced = Build(args);

    EXPECT_EQ(forced.status, 0) << forced.err;
    // Only the size is checked here, not the contents.
    EXPECT_EQ(ReadBytes(output).size(), c.forcedSize);
}

// The forced empty binary with a config still gives the config's full image: 3 + 3 * 4 + 25088 +
// 50 = 25153 bytes. The ROM cases are written as they are, so their forced size is the input's: 0,
// 8249 or 3000.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BuildForcedTest,
    ::testing::Values(
        ForcedCase{"EmptyBinaryWithConfig",
                   "empty.bin",
                   [] { return Bytes{}; },
                   true,
                   {"kestrelwing-cli: The binary is empty!\n", "{file}: the file is empty"},
                   25153},
        ForcedCase{"EmptyRom",
                   "empty.rom",
                   [] { return Bytes{}; },
                   false,
                   {"kestrelwing-cli: The ROM image is empty!\n", "{file}: the file is empty"},
                   0},
        ForcedCase{"RomWithABadCrc",
                   "bad.rom",
                   BadCrcRom,
                   false,
                   {"kestrelwing-cli: The ROM image is malformed!\n", "{file}: fault at offset",
                    "--force"},
                   8249},
        ForcedCase{"RandomBytesNamedRom",
                   "noise.rom",
                   [] { return TestPattern(3000, 7); },
                   false,
                   {"The ROM image is malformed!", "{file}: fault at offset"},
                   3000}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- counts read as people write them: "1 segment", "1 byte" ----

struct CountCase {
    const char* name;
    std::vector<std::string> args;  // {dir} replaced; the files are made by the fixture
    const char* out;                // on stdout, {dir} replaced
    const char* err;                // on stderr; none when empty
};

class CountTest : public BuildTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountTest, OneIsSingular) {
    // Every case's files are made up front. one.rom is a single 0xA8 byte. odd.bin is one byte
    // short of the 512 bytes that one.cfg maps: $0000 - $00FF is 256 addresses at two bytes each.
    WriteBytes(dir / "game.bin", TestPattern(8192));
    WriteBytes(dir / "big.bin", TestPattern(32768));
    WriteBytes(dir / "one.rom", {0xA8});
    WriteBytes(dir / "odd.bin", TestPattern(511));
    WriteText(dir / "one.cfg", "[mapping]\n$0000 - $00FF = $5000\n");
    // Replaces every {dir}, searching again from the start after each replacement.
    const auto expand = [&](std::string text) {
        for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}"))
            text.replace(at, 5, dir.Path().string());
        return text;
    };
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) args.push_back(expand(arg));
    // The inspect cases need game.rom, which is built first with -o, the short form of --output.
    if (args.front() == "inspect")
        ASSERT_EQ(RunCli(dir, {"build", dir / "game.bin", "-o", dir / "game.rom"}).status, 0);

    const RunResult run = RunCli(dir, args);

    // HasSubstr accepts other text around the expected line.
    EXPECT_THAT(run.out, HasSubstr(expand(GetParam().out))) << run.err;
    // An empty err means stderr is not checked at all, not that it must be empty.
    if (*GetParam().err) EXPECT_THAT(run.err, HasSubstr(GetParam().err));
}

// 32833 = 3 + 3 * 4 + 32768 + 50 for the three segments of a 32768-byte binary. The one-byte ROM
// is forced through as it is, and no segment is counted in it.
INSTANTIATE_TEST_SUITE_P(
    Counts, CountTest,
    ::testing::Values(
        CountCase{"BuildOneSegment",
                  {"build", "{dir}/game.bin", "-o", "{dir}/out.rom"},
                  "{dir}/out.rom: 1 segment, 8249 bytes\n",
                  ""},
        CountCase{"BuildThreeSegments",
                  {"build", "{dir}/big.bin", "-o", "{dir}/out.rom"},
                  "{dir}/out.rom: 3 segments, 32833 bytes\n",
                  ""},
        CountCase{"BuildOneByte",
                  {"build", "{dir}/one.rom", "-o", "{dir}/out.rom", "--force"},
                  "{dir}/out.rom: 0 segments, 1 byte\n",
                  ""},
        CountCase{"InspectOneRecord", {"inspect", "{dir}/game.rom"}, "header: 0xA8, 1 record (", ""},
        CountCase{"InspectOneByte", {"inspect", "{dir}/one.rom"}, "image: 1 byte\n", ""},
        CountCase{"OneByteZeroFilled",
                  {"build", "{dir}/odd.bin", "-c", "{dir}/one.cfg", "-o", "{dir}/out.rom"},
                  "1 segment",
                  ": warning: 1 byte zero-filled (the segments take 512 bytes, the binary has "
                  "511)"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- warnings name the place in the configuration; the image is built all the same ----

struct WarningCase {
    const char* name;
    const char* config;
    std::vector<std::string> lines;  // in this order on stderr
};

class BuildWarningTest : public BuildTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(BuildWarningTest, PrintsFileLineAndCauseAndBuildsTheImage) {
    const WarningCase& c = GetParam();
    WriteBytes(dir / "game.bin", TestPattern(8192));
    WriteText(dir / "game.cfg", c.config);
    // The config's path as a string, used below as the prefix of each expected line.
    const std::string cfg = dir / "game.cfg";

    // Every warning case uses the same 8192-byte binary, so only the config varies from case to
    // case.
    const RunResult built = Build({dir / "game.bin", "--config", cfg});

    ASSERT_EQ(built.status, 0) << built.err;
    std::size_t from = 0;
    for (const auto& line : c.lines) {
        // Each expected line is searched for with the config's path in front, so the warning must
        // name the file, then the line, then the cause.
        const auto at = built.err.find(cfg + line, from);
        EXPECT_NE(at, std::string::npos) << "missing, or out of order: " << line << "\n"
                                         << built.err;
        if (at != std::string::npos) from = at + 1;
    }
    // Warnings do not stop the build: the status is 0 and the output exists.
    EXPECT_TRUE(fs::exists(output));
}

// In HeaderTwiceAndOverlap, $1000 - $10FF placed at $5400 gives $5400 - $54FF, which lies inside
// the $5000 - $5FFF that the earlier [mapping] line fills. In FiveDigitsEndTheSection, $01000 has
// five hex digits.
INSTANTIATE_TEST_SUITE_P(
    Warnings, BuildWarningTest,
    ::testing::Values(
        WarningCase{"FiveDigitsEndTheSection",
                    "[mapping]\n$0000 - $0FFF = $5000\n$01000 - $1FFF = $6000\n",
                    {":3: warning: the [mapping] section ends at this entry"}},
        WarningCase{"HeaderTwiceAndOverlap",
                    "[mapping]\n$0000 - $0FFF = $5000\n[preload]\n$1000 - $10FF = $5400\n"
                    "[mapping]\n",
                    {":4: warning: the [preload] segment $5400 - $54FF overlaps",
                     ":5: warning: [mapping] appears again"}},
        WarningCase{"NoSegmentNamesTheLayout",
                    "; no map yet\n",
                    {": note: no segment in this file: the fixed layout of a 8192-byte binary is "
                     "used ($5000 - $5FFF)"}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- an input that is no regular file is refused at once, and named ----

enum class Role { kBinary, kConfig };

// The parameters are every entry of kInputKinds crossed with both roles, so each kind of input is
// tried as the binary and as the config.
class BuildInputKindTest : public BuildTest,
                           public ::testing::WithParamInterface<std::tuple<InputKindCase, Role>> {};

TEST_P(BuildInputKindTest, RefusesNamingTheFileAndItsKind) {
    const auto& [c, role] = GetParam();
    // game.bin is always written, so the config role has a regular binary to go with its input.
    WriteBytes(dir / "game.bin", TestPattern(8192));
    const fs::path input = dir / (role == Role::kBinary ? "input.bin" : "input.cfg");
    // MakeInput reports failure for a kind it cannot create in this environment, and the case is
    // skipped rather than failed.
    if (!MakeInput(c.kind, input)) GTEST_SKIP() << "cannot make this kind of input here";
    std::vector<std::string> args{input.string()};
    // For the config role, the odd input replaces the plain path and goes after --config.
    if (role == Role::kConfig) args = {dir / "game.bin", "--config", input.string()};

    const RunResult built = Build(args);  // a FIFO that blocked would not end

    EXPECT_EQ(built.status, 1) << built.err;
    // The path, a colon, the kind's fault text, and the end of the line, all together.
    EXPECT_THAT(built.err, HasSubstr(input.string() + ": " + c.fault + "\n"));
    EXPECT_THAT(built.err, HasSubstr("kestrelwing-cli: Error reading ROM!\n"));
    EXPECT_FALSE(fs::exists(output));
}

INSTANTIATE_TEST_SUITE_P(Kinds, BuildInputKindTest,
                         ::testing::Combine(::testing::ValuesIn(kInputKinds),
                                            ::testing::Values(Role::kBinary, Role::kConfig)),
                         [](const auto& p) {
                             // The case name is the kind's name followed by Binary or Config.
                             return std::string(std::get<0>(p.param).name) +
                                    (std::get<1>(p.param) == Role::kBinary ? "Binary" : "Config");
                         });

// ---- -o writes the image, or refuses, and never destroys ----

struct OutputCase {
    const char* name;
    // Makes what the output names; returns the --output argument, empty when
    // it cannot be made here.
    std::string (*prepare)(const TempDir& dir);
    int status;
    // What is left, given the image a plain build makes.
    void (*check)(const TempDir& dir, const Bytes& image, const RunResult& built);
};

// Not a BuildTest: here each case chooses its own output path, so every run passes -o itself.
class BuildOutputTest : public ::testing::TestWithParam<OutputCase> {
  protected:
    TempDir dir;
};

TEST_P(BuildOutputTest, LeavesWhatItShould) {
    const OutputCase& c = GetParam();
    WriteBytes(dir / "game.bin", TestPattern(8192));
    // A plain build into ref.rom gives the reference image that the checks compare against.
    // KESTRELWING_PORTS is set to an empty value for each run here.
    ASSERT_EQ(
        RunCli(dir, {"build", dir / "game.bin", "-o", dir / "ref.rom"}, {{"KESTRELWING_PORTS", ""}})
            .status,
        0);
    const Bytes image = ReadBytes(dir / "ref.rom");
    const std::string output = c.prepare(dir);
    // prepare returns an empty path when the target cannot be made, as with a failed mknod.
    if (output.empty()) GTEST_SKIP() << "cannot make this output here";

    const RunResult built =
        RunCli(dir, {"build", dir / "game.bin", "-o", output}, {{"KESTRELWING_PORTS", ""}});

    EXPECT_EQ(built.status, c.status) << built.err;
    c.check(dir, image, built);
    // Only a refusal must name the output, in an "Unable to write" message.
    if (c.status != 0) {
        EXPECT_THAT(built.err, HasSubstr("kestrelwing-cli: Unable to write " + output));
    }
    // No temporary file stays behind.
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << entry.path();
    }
}

void ExpectInputIntact(const TempDir& dir) {
    // symlink_status does not follow links, so a game.bin replaced by a link fails here. Its
    // contents must still be the pattern it was written with.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "game.bin")));
    EXPECT_EQ(ReadBytes(dir / "game.bin"), TestPattern(8192));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, BuildOutputTest,
    ::testing::Values(
        OutputCase{"SameFileAsTheInput", [](const TempDir& dir) { return dir / "game.bin"; }, 1,
                   [](const TempDir& dir, const Bytes&, const RunResult& built) {
                       ExpectInputIntact(dir);
                       EXPECT_THAT(built.err, HasSubstr("it is the input"));
                   }},
        OutputCase{"LinkToTheInput",
                   [](const TempDir& dir) {
                       // out.rom points at game.bin, so writing through the link would overwrite
                       // the input.
                       fs::create_symlink(dir / "game.bin", dir / "out.rom");
                       return dir / "out.rom";
                   },
                   1,
                   [](const TempDir& dir, const Bytes&, const RunResult&) {
                       ExpectInputIntact(dir);
                       // The refusal must leave the link in place as a link.
                       EXPECT_TRUE(fs::is_symlink(dir / "out.rom"));
                   }},
        OutputCase{"NullDevice",
                   // As root a node of our own, so that a fault cannot replace
                   // the system's /dev/null.
                   [](const TempDir& dir) {
                       // Without root, the system's /dev/null itself is the output.
                       if (geteuid() != 0) return std::string("/dev/null");
                       const fs::path node = dir / "null";
                       // A failed mknod gives an empty path, so the case is skipped.
                       return mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0
                                  ? node.string()
                                  : std::string();
                   },
                   0,
                   [](const TempDir& dir, const Bytes&, const RunResult&) {
                       // After the write it must still be a character device, not a regular file
                       // put in its place.
                       const std::string node = geteuid() != 0 ? "/dev/null" : dir / "null";
                       EXPECT_TRUE(fs::is_character_file(node));
                   }},
        OutputCase{"Fifo",
                   [](const TempDir& dir) {
                       // The FIFO is created at out.rom. The run must end with status 1 and leave
                       // the FIFO in place.
                       mkfifo((dir / "out.rom").c_str(), 0644);
                       return dir / "out.rom";
                   },
                   1,
                   [](const TempDir& dir, const Bytes&, const RunResult&) {
                       EXPECT_TRUE(fs::is_fifo(dir / "out.rom"));
                   }},
        OutputCase{"Folder",
                   [](const TempDir& dir) {
                       // A folder where the image would go must be refused and left a folder.
                       fs::create_directory(dir / "out.rom");
                       return dir / "out.rom";
                   },
                   1,
                   [](const TempDir& dir, const Bytes&, const RunResult&) {
                       EXPECT_TRUE(fs::is_directory(dir / "out.rom"));
                   }},
        OutputCase{"LinkToAFile",
                   [](const TempDir& dir) {
                       fs::create_directory(dir / "images");
                       WriteText(dir / "images/old.rom", "old");
                       // A relative target, resolved from the link's folder. The check expects the
                       // link's text to be unchanged and the image to be in images/old.rom.
                       fs::create_symlink("images/old.rom", dir / "out.rom");
                       return dir / "out.rom";
                   },
                   0,
                   [](const TempDir& dir, const Bytes& image, const RunResult&) {
                       EXPECT_EQ(fs::read_symlink(dir / "out.rom"), "images/old.rom");
                       EXPECT_EQ(ReadBytes(dir / "images/old.rom"), image);
                   }},
        OutputCase{"LinkToNothingYet",
                   [](const TempDir& dir) {
                       // A link whose target does not exist yet. The image must appear at new.rom
                       // beside it, and out.rom must stay a link.
                       fs::create_symlink("new.rom", dir / "out.rom");
                       return dir / "out.rom";
                   },
                   0,
                   [](const TempDir& dir, const Bytes& image, const RunResult&) {
                       EXPECT_TRUE(fs::is_symlink(dir / "out.rom"));
                       EXPECT_EQ(ReadBytes(dir / "new.rom"), image);
                   }},
        OutputCase{"ExistingFileKeepsItsMode",
                   [](const TempDir& dir) {
                       WriteText(dir / "out.rom", "old");
                       // The file keeps mode 0640 through the write. Only its contents change to
                       // the image.
                       fs::permissions(dir / "out.rom", fs::perms(0640));
                       return dir / "out.rom";
                   },
                   0,
                   [](const TempDir& dir, const Bytes& image, const RunResult&) {
                       EXPECT_EQ(ReadBytes(dir / "out.rom"), image);
                       EXPECT_EQ(fs::status(dir / "out.rom").permissions(), fs::perms(0640));
                   }},
        OutputCase{"StandardOutput", [](const TempDir&) { return std::string("-"); }, 0,
                   [](const TempDir& dir, const Bytes& image, const RunResult& built) {
                       EXPECT_EQ(Bytes(built.out.begin(), built.out.end()), image);
                       EXPECT_FALSE(fs::exists(dir / "-"));
                   }}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- inspect never reads more than an image can hold ----

struct LongInputCase {
    const char* name;
    std::string (*prepare)(const TempDir& dir);
    const char* message;
};

class InspectLongInputTest : public ::testing::TestWithParam<LongInputCase> {
  protected:
    TempDir dir;
};

TEST_P(InspectLongInputTest, RefusesWithoutReadingItWhole) {
    const LongInputCase& c = GetParam();
    // The path that prepare returns is inspected directly. On refusal, stdout must stay empty.
    const RunResult report = RunCli(dir, {"inspect", c.prepare(dir)}, {{"KESTRELWING_PORTS", ""}});
    EXPECT_EQ(report.status, 1) << report.err;
    EXPECT_THAT(report.err, HasSubstr(c.message));
    EXPECT_EQ(report.out, "");
}

INSTANTIATE_TEST_SUITE_P(Inputs, InspectLongInputTest,
                         ::testing::Values(
                             // Sparse: 4 GiB that take no disk and would take 4 GiB of memory.
                             LongInputCase{"FourGigabytes",
                                           [](const TempDir& dir) {
                                               // Creates an empty file first. resize_file then
                                               // extends it to 4 << 30 = 4294967296 bytes, the
                                               // number the message must state.
                                               std::ofstream(dir / "big.rom") << "";
                                               fs::resize_file(dir / "big.rom",
                                                               std::uintmax_t{4} << 30);
                                               return dir / "big.rom";
                                           },
                                           "4294967296 bytes"},
                             LongInputCase{"OneBytePastTheCapacity",
                                           [](const TempDir& dir) {
                                               // 132001 bytes of real data. The refusal must state
                                               // that size.
                                               WriteBytes(dir / "long.rom", TestPattern(132001));
                                               return dir / "long.rom";
                                           },
                                           "132001 bytes"},
                             LongInputCase{"EndlessDevice",
                                           [](const TempDir&) { return std::string("/dev/zero"); },
                                           "/dev/zero: not a regular file"}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- inspect accepts what build makes and names each fault precisely ----

class InspectTest : public BuildTest {
  protected:
    // Every test starts from the 8249-byte image that build makes of an 8192-byte binary, kept in
    // image.
    void SetUp() override {
        WriteBytes(dir / "game.bin", TestPattern(8192));
        // An ASSERT in SetUp ends the test before its body when the build fails.
        ASSERT_EQ(Build({dir / "game.bin"}).status, 0);
        image = ReadBytes(output);
    }
    // Writes the bytes to check.rom on each call, so corrupted copies are checked without touching
    // image.
    RunResult Inspect(const Bytes& bytes, bool json = false) {
        WriteBytes(dir / "check.rom", bytes);
        std::vector<std::string> args{"inspect", dir / "check.rom"};
        if (json) args.push_back("--json");
        return RunCli(dir, args);
    }
    // The fields of inspect's JSON that matter here, read by a real JSON parser.
    std::string JsonSummary(const std::string& json) {
        WriteText(dir / "report.json", json);
        // Needs python3 on the path. Python prints its own form of the values: True or False, the
        // size, the record count and a list of fault offsets, as in "True 8249 1 []".
        Child python({"python3", "-c",
                      "import json, sys\n"
                      "d = json.load(open(sys.argv[1]))\n"
                      "print(d['wellFormed'], d['size'], len(d['records']),\n"
                      "      [f['offset'] for f in d['faults']])",
                      dir / "report.json"},
                     dir / "py.out", dir / "py.err");
        // A nonzero exit from the script reports python's stderr.
        EXPECT_EQ(python.Wait(), 0) << python.Err();
        return python.Out();
    }
    Bytes image;
};

TEST_F(InspectTest, AcceptsTheBuildersImage) {
    const RunResult report = Inspect(image);
    EXPECT_EQ(report.status, 0) << report.out;
    EXPECT_THAT(report.out, HasSubstr("record 1 at offset 3: $5000 - $5FFF, 8192 data bytes"));
    EXPECT_THAT(report.out, HasSubstr("well-formed\n"));
    // The JSON form must agree with the text form: well-formed, 8249 bytes, one record, no faults.
    EXPECT_EQ(JsonSummary(Inspect(image, true).out), "True 8249 1 []\n");
}

struct CorruptionCase {
    const char* name;
    void (*corrupt)(Bytes&);
    std::string fault;  // "fault at offset N: ..."
    std::string json;   // wellFormed size records [offsets]
};

class InspectCorruptionTest : public InspectTest,
                              public ::testing::WithParamInterface<CorruptionCase> {};

TEST_P(InspectCorruptionTest, RejectsWithThePreciseFault) {
    const CorruptionCase& c = GetParam();
    // A copy, so each case corrupts its own bytes.
    Bytes bad = image;
    c.corrupt(bad);

    const RunResult report = Inspect(bad);

    // Both the text run and the JSON run must exit 1 on a fault.
    EXPECT_EQ(report.status, 1);
    EXPECT_THAT(report.out, HasSubstr(c.fault));
    EXPECT_THAT(report.out, HasSubstr("MALFORMED\n"));
    const RunResult json = Inspect(bad, true);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(JsonSummary(json.out), c.json);
}

// DataByte flips offset 100, inside record 1's data (offsets 5 to 8196), so the CRC at 8197 fails.
// CountCheck writes 0xFD where 1 ^ 0xFF = 0xFE belongs, and no record is counted. Truncating to
// 8000 bytes cuts record 1, which ends at 8198. TableByte flips offset 8219, among the fill bytes
// at 8215 to 8246, so the table CRC at 8247 fails.
INSTANTIATE_TEST_SUITE_P(
    Corruptions, InspectCorruptionTest,
    ::testing::Values(
        CorruptionCase{"DataByte", [](Bytes& b) { b[100] ^= 0x01; },
                       "fault at offset 8197: record 1: CRC", "False 8249 1 [8197]\n"},
        CorruptionCase{"HeaderByte", [](Bytes& b) { b[0] = 0xA9; },
                       "fault at offset 0: bad header byte 0xA9", "False 8249 1 [0]\n"},
        CorruptionCase{"CountCheck", [](Bytes& b) { b[2] = 0xFD; },
                       "fault at offset 2: record count 1 does not match", "False 8249 0 [2]\n"},
        CorruptionCase{"Truncated", [](Bytes& b) { b.resize(8000); },
                       "fault at offset 8000: truncated record 1", "False 8000 0 [8000]\n"},
        CorruptionCase{"TableByte", [](Bytes& b) { b[8199 + 20] ^= 0x10; },
                       "fault at offset 8247: table CRC", "False 8249 1 [8247]\n"},
        CorruptionCase{"TrailingByte", [](Bytes& b) { b.push_back(0x00); },
                       "fault at offset 8249: 1 trailing bytes", "False 8250 1 [8249]\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- output that cannot be written fails the command ----

// Standard output on a full device or closed: exit 1 and one message naming
// the fault, where the output would have said all is well. A reader gone
// away is SIGPIPE's, as ever: 141.
struct LostOutputCase {
    const char* name;
    std::vector<std::string> args;  // {dir} is replaced
    // Where standard output points while the command runs.
    enum class Output { kFull, kClosed, kPipeWithoutReader } output;
    int status;
    const char* message;  // on stderr, once; none when empty
};

class LostOutputTest : public ::testing::TestWithParam<LostOutputCase> {
  protected:
    // Each case gets a game.rom built from an 8192-byte binary, for the commands that read one.
    void SetUp() override {
        WriteBytes(dir / "game.bin", TestPattern(8192));
        ASSERT_EQ(RunCli(dir, {"build", dir / "game.bin", "-o", dir / "game.rom"}).status, 0);
    }
    TempDir dir;
};

TEST_P(LostOutputTest, FailsTheCommandWithOneMessage) {
    const LostOutputCase& c = GetParam();
    // The CLI's path comes first, because the Child is started without RunCli.
    std::vector<std::string> argv{CliPath()};
    for (std::string arg : c.args) {
        // Only the first {dir} in each argument is replaced. No argument here has two.
        if (const auto at = arg.find("{dir}"); at != std::string::npos)
            arg.replace(at, 5, dir.Path().string());
        argv.push_back(arg);
    }
    int status = -1;
    std::string err;
    // The sh -c script runs the CLI through "$0" "$@", which are the arguments that follow the
    // script. The sleep lets `true`, the pipe's reader, exit first. The CLI's own status goes to a
    // file, because the pipeline's status is that of `true`.
    if (c.output == LostOutputCase::Output::kPipeWithoutReader) {
        // The reader is gone before the first write.
        const std::string script =
            "{ sleep 0.3; \"$0\" \"$@\" 2>'" + (dir / "err") +
            "'; echo $? >'" + (dir / "status") + "'; } | true";
        std::vector<std::string> shell{"/bin/sh", "-c", script};
        shell.insert(shell.end(), argv.begin(), argv.end());
        Child child(shell, dir / "sh.out", dir / "sh.err", {{"KESTRELWING_PORTS", ""}});
        // sh's status is true's, so 0 shows only that the script ran.
        ASSERT_EQ(child.Wait(), 0) << child.Err();
        status = std::atoi(ReadText(dir / "status").c_str());
        err = ReadText(dir / "err");
    } else {
        const bool closed = c.output == LostOutputCase::Output::kClosed;
        // kFull points stdout at /dev/full, where writes fail with "No space left on device".
        // kClosed gives dir/out and passes 1 as the last argument, and its cases expect "Bad file
        // descriptor".
        Child child(argv, closed ? fs::path(dir / "out") : fs::path("/dev/full"), dir / "err",
                    {{"KESTRELWING_PORTS", ""}}, closed ? 1 : 0);
        status = child.Wait();
        err = child.Err();
    }

    // 141 is 128 + 13, the shell's status for a process that SIGPIPE ended.
    EXPECT_EQ(status, c.status) << err;
    if (*c.message) {
        // The message must appear once, and "Unable to write" must appear only once in all of
        // stderr.
        EXPECT_EQ(Occurrences(err, c.message), 1u) << err;
        EXPECT_EQ(Occurrences(err, "Unable to write"), 1u) << err;
    } else {
        // Without an expected message, stderr must be wholly empty.
        EXPECT_EQ(err, "");
    }
}

constexpr const char* kFull = "kestrelwing-cli: Unable to write standard output: No space left on device.\n";
constexpr const char* kClosed = "kestrelwing-cli: Unable to write standard output: Bad file descriptor.\n";

// BuildImageToFullStdout writes the image itself to "-", and its message names "-" rather than
// standard output.
INSTANTIATE_TEST_SUITE_P(
    Commands, LostOutputTest,
    ::testing::Values(
        LostOutputCase{"InspectJsonFull", {"inspect", "--json", "{dir}/game.rom"},
                       LostOutputCase::Output::kFull, 1, kFull},
        LostOutputCase{"InspectTextClosed", {"inspect", "{dir}/game.rom"},
                       LostOutputCase::Output::kClosed, 1, kClosed},
        LostOutputCase{"PortsJsonFull", {"ports", "--json"}, LostOutputCase::Output::kFull, 1, kFull},
        LostOutputCase{"PortsClosed", {"ports"}, LostOutputCase::Output::kClosed, 1, kClosed},
        LostOutputCase{"BuildLineFull", {"build", "{dir}/game.bin", "-o", "{dir}/out.rom"},
                       LostOutputCase::Output::kFull, 1, kFull},
        LostOutputCase{"BuildImageToFullStdout", {"build", "{dir}/game.bin", "-o", "-"},
                       LostOutputCase::Output::kFull, 1,
                       "kestrelwing-cli: Unable to write -: No space left on device"},
        LostOutputCase{"InspectIntoAPipeWithoutReader", {"inspect", "--json", "{dir}/game.rom"},
                       LostOutputCase::Output::kPipeWithoutReader, 141, ""}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kw::test
