// kestrelwing-cli download --watch against kestrelwing-sim --repeat: a new
// download for each settled change of the binary, the port released between.
#include <gmock/gmock.h>

#include "e2e_support.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// How the binary changes once the first round is done. `next` is the new
// content; `write` puts it in place the way an editor or a build tool does.
struct WatchCase {
    const char* name;
    void (*change)(const fs::path& binary, const Bytes& next);
};

void Rewrite(const fs::path& binary, const Bytes& next) { WriteBytes(binary, next); }

// Two writes 100 ms apart, the first of them half the file: one download, of
// the second.
void DoubleWrite(const fs::path& binary, const Bytes& next) {
    WriteBytes(binary, Bytes(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(next.size() / 2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    WriteBytes(binary, next);
}

void ReplaceByRename(const fs::path& binary, const Bytes& next) {
    const fs::path temporary = binary.parent_path() / "game.bin.tmp";
    WriteBytes(temporary, next);
    fs::rename(temporary, binary);
}

// Gone for a second, longer than the settling time: nothing is sent meanwhile.
void DisappearAndComeBack(const fs::path& binary, const Bytes& next) {
    fs::remove(binary);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    WriteBytes(binary, next);
}

class WatchTest : public ::testing::TestWithParam<WatchCase> {
  protected:
    TempDir dir;
};

TEST_P(WatchTest, SendsTheNewImageOnceAndReleasesThePortBetween) {
    const fs::path binary = dir / "game.bin";
    const Bytes next = TestPattern(8192, 5);
    WriteBytes(dir / "next.bin", next);
    ASSERT_EQ(RunCli(dir, {"build", dir / "next.bin", "-o", dir / "next.rom"}).status, 0);
    WriteBytes(binary, TestPattern(8192));
    Simulator sim(dir, {"--repeat", "--idle-timeout", "4", "--save", dir / "got.rom"});
    Child cli({CliPath(), "download", binary.string(), "-p", "COM1", "--watch"}, dir / "cli.out",
              dir / "cli.err", {{"KESTRELWING_PORTS", "COM1=" + sim.Device()}});
    ASSERT_TRUE(ErrShows(cli, " round 1 ok: ")) << cli.Err();
    // Released between rounds: another program can take the port.
    { PortHolder other(sim.Device()); }

    GetParam().change(binary, next);
    ASSERT_TRUE(ErrShows(cli, " round 2 ")) << cli.Err();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // no third round follows
    cli.Signal(SIGINT);

    EXPECT_EQ(cli.Wait(), 128 + SIGINT) << cli.Err();
    EXPECT_THAT(cli.Err(), HasSubstr(" round 2 ok: 8249 bytes to COM1 in "));
    EXPECT_EQ(Occurrences(cli.Err(), " round "), 2u) << cli.Err();
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
    EXPECT_EQ(Occurrences(sim.Verdict(), "received 8249 bytes"), 2u) << sim.Verdict();
    EXPECT_EQ(ReadBytes(dir / "got.rom"), ReadBytes(dir / "next.rom"));
}

INSTANTIATE_TEST_SUITE_P(Changes, WatchTest,
                         ::testing::Values(WatchCase{"Rewrite", Rewrite},
                                           WatchCase{"QuickDoubleWrite", DoubleWrite},
                                           WatchCase{"ReplaceByRename", ReplaceByRename},
                                           WatchCase{"DisappearAndComeBack", DisappearAndComeBack}),
                         [](const auto& p) { return std::string(p.param.name); });

// Nothing is sent until the content changes: a binary made empty (an
// editor's save in progress) or removed is waited for with one note, one
// written again with the same bytes starts no round. The next real change is
// sent, once.
struct WaitCase {
    const char* name;
    void (*disturb)(const fs::path& binary, const Bytes& current);
    const char* note;  // empty: none
};

void Empty(const fs::path& binary, const Bytes&) { WriteBytes(binary, Bytes()); }

void Remove(const fs::path& binary, const Bytes&) { fs::remove(binary); }

void TouchWithTheSameBytes(const fs::path& binary, const Bytes& current) {
    WriteBytes(binary, current);
    fs::last_write_time(binary, fs::last_write_time(binary) + std::chrono::seconds(5));
}

void RenameTheSameBytesOver(const fs::path& binary, const Bytes& current) {
    ReplaceByRename(binary, current);
}

class WatchWaitTest : public ::testing::TestWithParam<WaitCase> {
  protected:
    TempDir dir;
};

TEST_P(WatchWaitTest, SendsNothingUntilTheContentChanges) {
    const WaitCase& c = GetParam();
    const fs::path binary = dir / "game.bin";
    const Bytes first = TestPattern(8192);
    const Bytes next = TestPattern(8192, 5);
    WriteBytes(dir / "next.bin", next);
    ASSERT_EQ(RunCli(dir, {"build", dir / "next.bin", "-o", dir / "next.rom"})
                  .status,
              0);
    WriteBytes(binary, first);
    Simulator sim(dir, {"--repeat", "--idle-timeout", "6", "--save", dir / "got.rom"});
    Child cli({CliPath(), "download", binary.string(), "-p", "COM1", "--watch"}, dir / "cli.out",
              dir / "cli.err", {{"KESTRELWING_PORTS", "COM1=" + sim.Device()}});
    ASSERT_TRUE(ErrShows(cli, " round 1 ok: ")) << cli.Err();

    c.disturb(binary, first);
    // Several times the 300 ms a change is given to settle.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Occurrences(cli.Err(), " round "), 1u) << cli.Err();
    if (*c.note) {
        EXPECT_EQ(Occurrences(cli.Err(), binary.string() + c.note), 1u) << cli.Err();
    }
    WriteBytes(binary, next);
    ASSERT_TRUE(ErrShows(cli, " round 2 ")) << cli.Err();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // no third round follows
    cli.Signal(SIGINT);

    EXPECT_EQ(cli.Wait(), 128 + SIGINT) << cli.Err();
    EXPECT_THAT(cli.Err(), HasSubstr(" round 2 ok: 8249 bytes to COM1 in "));
    EXPECT_EQ(Occurrences(cli.Err(), " round "), 2u) << cli.Err();
    sim.Stop();  // each image was reported as it ended
    sim.Wait();
    EXPECT_EQ(Occurrences(sim.Verdict(), "received 8249 bytes"), 2u) << sim.Verdict();
    EXPECT_EQ(ReadBytes(dir / "got.rom"), ReadBytes(dir / "next.rom"));
}

INSTANTIATE_TEST_SUITE_P(
    Disturbances, WatchWaitTest,
    ::testing::Values(WaitCase{"Emptied", Empty, " is empty: waiting for it to be written"},
                      WaitCase{"Removed", Remove, " is gone: waiting for it to come back"},
                      WaitCase{"TouchedWithTheSameBytes", TouchWithTheSameBytes, ""},
                      WaitCase{"SameBytesRenamedOver", RenameTheSameBytesOver, ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(WatchStartTest, AnEmptyBinaryAtTheStartIsWaitedFor) {
    TempDir dir;
    const fs::path binary = dir / "game.bin";
    WriteBytes(binary, Bytes());
    Simulator sim(dir, {"--repeat", "--idle-timeout", "6"});
    Child cli({CliPath(), "download", binary.string(), "-p", "COM1", "--watch"}, dir / "cli.out",
              dir / "cli.err", {{"KESTRELWING_PORTS", "COM1=" + sim.Device()}});
    ErrShows(cli, "waiting");
    WriteBytes(binary, TestPattern(8192));
    ErrShows(cli, " round 1 ");
    cli.Signal(SIGTERM);

    EXPECT_EQ(cli.Wait(), 128 + SIGTERM);
    EXPECT_THAT(cli.Err(), HasSubstr(binary.string() + " is empty: waiting for it to be written"));
    EXPECT_THAT(cli.Err(), HasSubstr(" round 1 ok: 8249 bytes to COM1"));
    sim.Stop();
    sim.Wait();
    EXPECT_EQ(Occurrences(sim.Verdict(), "received "), 1u) << sim.Verdict();
}

// A round that fails does not end the watch: the next change is sent.
TEST(WatchFailureTest, AFailedRoundIsReportedAndTheWatchGoesOn) {
    TempDir dir;
    const fs::path binary = dir / "game.bin";
    WriteBytes(binary, TestPattern(1000));  // no layout has this size
    Simulator sim(dir, {"--repeat", "--idle-timeout", "4"});
    Child cli({CliPath(), "download", binary.string(), "-p", "COM1", "--watch"}, dir / "cli.out",
              dir / "cli.err", {{"KESTRELWING_PORTS", "COM1=" + sim.Device()}});
    ErrShows(cli, " round 1 ");
    WriteBytes(binary, TestPattern(8192));
    ErrShows(cli, " round 2 ");
    cli.Signal(SIGTERM);

    EXPECT_EQ(cli.Wait(), 128 + SIGTERM);
    EXPECT_THAT(cli.Err(), HasSubstr(" round 1 failed: COM1 Bad File size!"));
    EXPECT_THAT(cli.Err(), HasSubstr(" round 2 ok: 8249 bytes to COM1"));
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
    EXPECT_THAT(sim.Verdict(), Not(HasSubstr("MALFORMED")));
}

// Every round checks what the first does: a watched .rom that goes bad is
// not sent; the round says why, and the next change is sent.
struct BadRomCase {
    const char* name;
    Bytes (*spoil)(const Bytes& good);
    const char* why;
};

class WatchBadRomTest : public ::testing::TestWithParam<BadRomCase> {
  protected:
    TempDir dir;
};

TEST_P(WatchBadRomTest, ARoundRefusesWhatTheFirstWouldAndTheWatchGoesOn) {
    const BadRomCase& c = GetParam();
    const fs::path rom = dir / "game.rom";
    for (const auto& [name, seed] : {std::pair{"first", 0u}, std::pair{"next", 5u}}) {
        WriteBytes(dir / (std::string(name) + ".bin"), TestPattern(8192, seed));
        ASSERT_EQ(RunCli(dir, {"build", dir / (std::string(name) + ".bin"), "-o",
                               dir / (std::string(name) + ".rom")})
                      .status,
                  0);
    }
    const Bytes first = ReadBytes(dir / "first.rom");
    WriteBytes(rom, first);
    Simulator sim(dir, {"--repeat", "--idle-timeout", "6", "--save", dir / "got.rom"});
    Child cli({CliPath(), "download", rom.string(), "-p", "COM1", "--watch"}, dir / "cli.out",
              dir / "cli.err", {{"KESTRELWING_PORTS", "COM1=" + sim.Device()}});
    ASSERT_TRUE(ErrShows(cli, " round 1 ok: ")) << cli.Err();

    WriteBytes(rom, c.spoil(first));
    ASSERT_TRUE(ErrShows(cli, " round 2 ")) << cli.Err();
    WriteBytes(rom, ReadBytes(dir / "next.rom"));
    ASSERT_TRUE(ErrShows(cli, " round 3 ")) << cli.Err();
    cli.Signal(SIGINT);

    EXPECT_EQ(cli.Wait(), 128 + SIGINT) << cli.Err();
    EXPECT_THAT(cli.Err(), HasSubstr(std::string(" round 2 failed: COM1 ") + c.why)) << cli.Err();
    EXPECT_THAT(cli.Err(), HasSubstr(" round 3 ok: 8249 bytes to COM1"));
    sim.Stop();
    sim.Wait();
    EXPECT_EQ(Occurrences(sim.Verdict(), "received 8249 bytes"), 2u) << sim.Verdict();
    EXPECT_EQ(Occurrences(sim.Verdict(), "received "), 2u) << sim.Verdict();
    EXPECT_EQ(ReadBytes(dir / "got.rom"), ReadBytes(dir / "next.rom"));
}

INSTANTIATE_TEST_SUITE_P(
    Spoilt, WatchBadRomTest,
    ::testing::Values(BadRomCase{"BadCrc",
                                 [](const Bytes& good) {
                                     Bytes bad = good;
                                     bad.back() ^= 0xFF;
                                     return bad;
                                 },
                                 "The ROM image is malformed!"},
                      BadRomCase{"Truncated",
                                 [](const Bytes& good) {
                                     return Bytes(good.begin(), good.begin() + 4000);
                                 },
                                 "The ROM image is malformed!"},
                      BadRomCase{"RandomBytes",
                                 [](const Bytes&) { return TestPattern(3000, 9); },
                                 "The ROM image is malformed!"}),
    [](const auto& p) { return std::string(p.param.name); });

// The largest memory the process has held, in kB; 0 when unknown.
long PeakMemoryKb(pid_t pid) {
    const std::string status = ReadText("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

// A 2 GB sparse binary with a configuration: the watch reads of it what the
// build reads (and its size), so it holds no more memory than the build, and
// a SIGINT while it looks at a change ends it at once. The bounds are
// generous; the figures are printed.
TEST(WatchLargeFileTest, FingerprintsWhatTheBuildReadsAndStopsAtOnce) {
    TempDir dir;
    const fs::path binary = dir / "big.bin";
    WriteBytes(binary, TestPattern(512));
    fs::resize_file(binary, std::uintmax_t{2} << 30);
    WriteText(dir / "map.cfg", "[mapping]\n$0000 - $00FF = $5000\n");
    Simulator sim(dir, {"--repeat", "--idle-timeout", "30"});
    Child cli({CliPath(), "download", binary.string(), "-c", dir / "map.cfg", "-p",
               "COM1", "--watch"},
              dir / "cli.out", dir / "cli.err", {{"KESTRELWING_PORTS", "COM1=" + sim.Device()}});
    EXPECT_TRUE(ErrShows(cli, " round 1 ok: ", std::chrono::seconds(5))) << cli.Err();

    // A change, settled (300 ms), then looked at: the interrupt comes meanwhile.
    WriteText(dir / "map.cfg", "[mapping]\n$0000 - $01FF = $5000\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    const long peakKb = PeakMemoryKb(cli.Pid());
    const auto interrupted = std::chrono::steady_clock::now();
    cli.Signal(SIGINT);
    const int status = cli.Wait(std::chrono::seconds(30));
    const double stopSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted).count();

    std::printf("watch of a 2 GB sparse binary: peak memory %ld kB, stopped %.3f s after SIGINT\n",
                peakKb, stopSeconds);
    EXPECT_EQ(status, 128 + SIGINT) << cli.Err();
    EXPECT_LT(stopSeconds, 3.0);
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, 256 * 1024);
    sim.Stop();
    sim.Wait();
}

// A port named by a path that later leads to another device (an adapter
// plugged back as another, a terminal that took a freed number): the next
// round sends nothing there and says why.
TEST(WatchDeviceTest, ARoundNeverReachesAnotherDeviceThatTookThePortsPath) {
    TempDir dir;
    const fs::path binary = dir / "game.bin";
    WriteBytes(binary, TestPattern(8192));
    Simulator first(dir, {"--repeat", "--idle-timeout", "4"}, "first");
    Simulator other(dir, {"--repeat", "--idle-timeout", "4"}, "other");
    const fs::path link = dir / "ttyUSB0";
    fs::create_symlink(first.Device(), link);
    Child cli({CliPath(), "download", binary.string(), "-p", "COM1", "--watch"}, dir / "cli.out",
              dir / "cli.err", {{"KESTRELWING_PORTS", "COM1=" + link.string()}});
    ASSERT_TRUE(ErrShows(cli, " round 1 ok: ")) << cli.Err();

    fs::remove(link);
    fs::create_symlink(other.Device(), link);
    WriteBytes(binary, TestPattern(8192, 5));
    ASSERT_TRUE(ErrShows(cli, " round 2 ")) << cli.Err();
    cli.Signal(SIGINT);

    EXPECT_EQ(cli.Wait(), 128 + SIGINT) << cli.Err();
    EXPECT_THAT(cli.Err(), HasSubstr(" round 2 failed: COM1 "));
    EXPECT_THAT(cli.Err(), HasSubstr("now leads to another device")) << cli.Err();
    other.Stop();
    other.Wait();
    EXPECT_THAT(other.Verdict(), HasSubstr("received 0 bytes")) << other.Verdict();
    EXPECT_EQ(first.Wait(), 0) << first.Verdict();
}

// Every round checks its inputs afresh: a watched .rom that has gone bad
// since the first round is refused, not sent, and the watch goes on.
TEST(WatchRomTest, ARomThatWentBadIsRefusedInItsRound) {
    TempDir dir;
    WriteBytes(dir / "game.bin", TestPattern(8192));
    const fs::path rom = dir / "game.rom";
    ASSERT_EQ(RunCli(dir, {"build", dir / "game.bin", "-o", rom.string()}).status, 0);
    Simulator sim(dir, {"--repeat", "--idle-timeout", "4"});
    Child cli({CliPath(), "download", rom.string(), "-p", "COM1", "--watch"}, dir / "cli.out",
              dir / "cli.err", {{"KESTRELWING_PORTS", "COM1=" + sim.Device()}});
    ASSERT_TRUE(ErrShows(cli, " round 1 ok: ")) << cli.Err();

    WriteBytes(rom, {0xA8, 0x01, 0xFD, 0x50});
    ASSERT_TRUE(ErrShows(cli, " round 2 ")) << cli.Err();
    cli.Signal(SIGINT);

    EXPECT_EQ(cli.Wait(), 128 + SIGINT) << cli.Err();
    EXPECT_THAT(cli.Err(), HasSubstr(" round 2 failed: COM1 The ROM image is malformed!"));
    EXPECT_THAT(cli.Err(), HasSubstr("fault at offset 2"));
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
    EXPECT_EQ(Occurrences(sim.Verdict(), "received "), 1u) << sim.Verdict();
}

}  // namespace
}  // namespace kw::test
