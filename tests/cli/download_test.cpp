// kestrelwing-cli download against kestrelwing-sim over real pseudo-terminals.
#include <gmock/gmock.h>

#include <optional>

#include "e2e_support.h"
#include "tests/support/wait_until.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class DownloadTest : public ::testing::Test {
  protected:
    // A cartridge binary and what the cartridge must receive for it: the file
    // itself for a .rom, else what `build` makes of it.
    struct Cartridge {
        std::vector<std::string> args;  // BINARY [--config CFG]
        fs::path expected;
    };

    Cartridge MakeCartridge(const std::string& name, std::size_t size, bool withConfig = false) {
        const fs::path binary = dir / name;
        WriteBytes(binary, TestPattern(size));
        Cartridge cart{{binary.string()}, binary};
        // A .rom here is a pattern of bytes, no image the cartridge would
        // accept: sent all the same.
        if (binary.extension() == ".rom") cart.args.push_back("--force");
        if (withConfig) {
            WriteText(dir / "game.cfg", kWorkedExample);
            cart.args.insert(cart.args.end(), {"--config", dir / "game.cfg"});
        }
        if (binary.extension() != ".rom") {
            cart.expected = dir / "expected.rom";
            std::vector<std::string> build{"build"};
            build.insert(build.end(), cart.args.begin(), cart.args.end());
            build.insert(build.end(), {"--output", cart.expected.string()});
            const RunResult built = RunCli(dir, build);
            EXPECT_EQ(built.status, 0) << built.err;
        }
        return cart;
    }

    static std::vector<std::string> DownloadArgs(const Cartridge& cart, const std::string& port,
                                                 std::vector<std::string> more = {}) {
        std::vector<std::string> args{"download"};
        args.insert(args.end(), cart.args.begin(), cart.args.end());
        args.insert(args.end(), {"--port", port});
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    TempDir dir;
};

// ---- every route arrives byte for byte, and the port is left as found ----

struct RouteCase {
    const char* name;
    const char* file;
    std::size_t size;
    bool config;
    // The name KESTRELWING_PORTS gives the device, given to --port rather
    // than the path; null for the path.
    const char* comName;
};

class DownloadRouteTest : public DownloadTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(DownloadRouteTest, ArrivesByteForByteAndLeavesThePortAsFound) {
    const RouteCase& c = GetParam();
    const Cartridge cart = MakeCartridge(c.file, c.size, c.config);
    Simulator sim(dir, {"--expect", cart.expected.string()});

    std::map<std::string, std::string> env;
    if (c.comName) env["KESTRELWING_PORTS"] = std::string(c.comName) + "=" + sim.Device();
    const RunResult cli = RunCli(dir, DownloadArgs(cart, c.comName ? c.comName : sim.Device()), env);

    EXPECT_EQ(cli.status, 0) << cli.err;
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
    EXPECT_THAT(sim.Verdict(), HasSubstr("byte for byte"));
    ExpectPortLeftAsFound(sim);
    if (!std::string(c.file).ends_with(".rom")) {
        EXPECT_THAT(sim.Verdict(), HasSubstr("well-formed"));
    }
    EXPECT_THAT(cli.out, HasSubstr("sent " + std::to_string(fs::file_size(cart.expected)) +
                                   " bytes to " + sim.Device()));
}

INSTANTIATE_TEST_SUITE_P(
    Routes, DownloadRouteTest,
    ::testing::Values(RouteCase{"RomPassthrough", "game.rom", 3000, false, nullptr},
                      RouteCase{"Size8192", "game.bin", 8192, false, nullptr},
                      RouteCase{"Size32768", "game.BIN", 32768, false, nullptr},
                      RouteCase{"ThreeSegmentConfig", "game.itv", 25088, true, nullptr},
                      RouteCase{"ComNameFromEnvironment", "game.bin", 8192, false, "COM1"},
                      // Past the nine names a machine's own ports take.
                      RouteCase{"ComNameAboveNine", "game.bin", 8192, false, "COM12"},
                      RouteCase{"HighestComName", "game.bin", 8192, false, "com256"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- a closed standard stream never becomes the port ----

struct ClosedStreamCase {
    const char* name;
    int stream;  // closed when the program starts
    std::vector<std::string> options;  // that make it write there while the port is open
    int status;  // 1 when the output lost was standard output
};

class DownloadClosedStreamTest : public DownloadTest,
                                 public ::testing::WithParamInterface<ClosedStreamCase> {};

// Else the port opens on the free descriptor and the progress text goes to
// the cartridge with the image.
TEST_P(DownloadClosedStreamTest, TheCartridgeGetsExactlyTheImage) {
    const Cartridge cart = MakeCartridge("game.itv", 25088, true);
    Simulator sim(dir, {"--expect", cart.expected.string()});
    std::vector<std::string> argv{CliPath()};
    for (const auto& a : DownloadArgs(cart, sim.Device(), GetParam().options)) argv.push_back(a);
    Child cli(argv, dir / "cli.out", dir / "cli.err", {}, GetParam().stream);

    EXPECT_EQ(cli.Wait(), GetParam().status) << cli.Err();
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
    EXPECT_THAT(sim.Verdict(), HasSubstr("byte for byte"));
}

INSTANTIATE_TEST_SUITE_P(Streams, DownloadClosedStreamTest,
                         ::testing::Values(ClosedStreamCase{"StandardOutput", 1, {"--json"}, 1},
                                           ClosedStreamCase{"StandardError", 2, {}, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- every rate of the list sets up the port and delivers ----

class DownloadRateTest : public DownloadTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DownloadRateTest, Delivers) {
    const Cartridge cart = MakeCartridge("game.rom", 2000);
    Simulator sim(dir, {"--expect", cart.expected.string()});
    const RunResult cli = RunCli(dir, DownloadArgs(cart, sim.Device(), {"--baud", GetParam()}));
    EXPECT_EQ(cli.status, 0) << cli.err;
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
    EXPECT_THAT(cli.out, HasSubstr(std::string("at ") + GetParam() + " baud"));
    ExpectPortLeftAsFound(sim);
}

INSTANTIATE_TEST_SUITE_P(Rates, DownloadRateTest,
                         ::testing::Values("2400", "4800", "9600", "14400", "19200", "38400",
                                           "57600"));

// ---- a line paced at its rate: more than a pseudo-terminal buffers ----

struct PacedCase {
    const char* rate;
    const char* file;
    std::size_t size;
};

class DownloadPacedTest : public DownloadTest, public ::testing::WithParamInterface<PacedCase> {};

// The driver takes some 26 KB at once; a send that ran ahead of the line would
// see its later chunks stall behind that backlog, and report a time the
// cartridge had not yet reached.
TEST_P(DownloadPacedTest, ArrivesByteExactAndEndsWithTheLine) {
    const PacedCase& c = GetParam();
    const Cartridge cart = MakeCartridge(c.file, c.size);
    Simulator sim(dir, {"--expect", cart.expected.string(), "--line-rate", c.rate});
    const RunResult cli = RunCli(dir, DownloadArgs(cart, sim.Device(), {"--baud", c.rate}));
    EXPECT_EQ(cli.status, 0) << cli.err;
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
    EXPECT_THAT(sim.Verdict(), HasSubstr("byte for byte"));
    ExpectPortLeftAsFound(sim);

    const double lineSeconds =
        static_cast<double>(fs::file_size(cart.expected)) * 10 / std::stod(c.rate);
    double reported = 0;
    const auto at = cli.out.find(" in ");
    ASSERT_NE(at, std::string::npos) << cli.out;
    reported = std::stod(cli.out.substr(at + 4));
    EXPECT_GE(reported, lineSeconds * 0.98) << cli.out;
}

INSTANTIATE_TEST_SUITE_P(Rates, DownloadPacedTest,
                         ::testing::Values(PacedCase{"57600", "full.rom", 132000},
                                           PacedCase{"19200", "game.bin", 32768}),
                         [](const auto& p) { return std::string(p.param.rate) + "Baud"; });

// ---- chunks and progress as the command line shows them ----

struct ChunkCase {
    std::size_t size;
    int chunks;
};

class DownloadChunkTest : public DownloadTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(DownloadChunkTest, ShowsOneStepPerChunkUpToTheWhole) {
    const ChunkCase& c = GetParam();
    const Cartridge cart = MakeCartridge("image.rom", c.size);
    Simulator sim(dir, {"--expect", cart.expected.string()});
    const RunResult cli = RunCli(dir, DownloadArgs(cart, sim.Device()));
    ASSERT_EQ(cli.status, 0) << cli.err;
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();

    const std::string total = std::to_string(c.chunks);
    EXPECT_THAT(cli.err, HasSubstr("sending " + std::to_string(c.size) + " bytes in " + total +
                                   (c.chunks == 1 ? " chunk\n" : " chunks\n")));
    EXPECT_THAT(cli.err, HasSubstr("100% (" + total + " of " + total + " chunks"));
    // A plain line per 10 % at most: never more lines than chunks, never over 10.
    const auto lines = std::count(cli.err.begin(), cli.err.end(), '\n') - 1;
    EXPECT_EQ(lines, std::min(c.chunks, 10));
}

INSTANTIATE_TEST_SUITE_P(Sizes, DownloadChunkTest,
                         ::testing::Values(ChunkCase{1024, 1}, ChunkCase{1025, 2},
                                           ChunkCase{132000, 129}),
                         [](const auto& p) { return std::to_string(p.param.size); });

TEST_F(DownloadTest, QuietPrintsNothingOnSuccess) {
    const Cartridge cart = MakeCartridge("game.bin", 8192);
    Simulator sim(dir, {"--expect", cart.expected.string()});
    const RunResult cli = RunCli(dir, DownloadArgs(cart, sim.Device(), {"--quiet"}));
    EXPECT_EQ(cli.status, 0) << cli.err;
    EXPECT_EQ(cli.err, "");
    EXPECT_EQ(cli.out, "");
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
}

// A binary that ends before its segments: build and download both say how
// many zeros stand in for it, and the image is the one the format gives (the
// binary padded with zeros).
TEST_F(DownloadTest, SegmentsPastTheEndOfTheBinaryAreWarnedOfAndTheImageIsKept) {
    const Bytes bytes = TestPattern(17000);
    Bytes padded = bytes;
    padded.resize(25088, 0);
    WriteBytes(dir / "short.bin", bytes);
    WriteBytes(dir / "padded.bin", padded);
    WriteText(dir / "game.cfg", kWorkedExample);
    const std::string config = dir / "game.cfg";
    const RunResult reference = RunCli(dir, {"build", dir / "padded.bin", "-c", config,
                                             "-o", dir / "padded.rom"});
    ASSERT_EQ(reference.status, 0) << reference.err;
    EXPECT_THAT(reference.err, Not(HasSubstr("zero-filled")));
    const std::string warning =
        "kestrelwing-cli: " + dir / "short.bin" + ": warning: 8088 bytes zero-filled";

    const RunResult built = RunCli(dir, {"build", dir / "short.bin", "-c", config, "-o",
                                         dir / "short.rom"});
    EXPECT_EQ(built.status, 0) << built.err;
    EXPECT_THAT(built.err, HasSubstr(warning));
    EXPECT_EQ(ReadBytes(dir / "short.rom"), ReadBytes(dir / "padded.rom"));

    Simulator sim(dir, {"--expect", dir / "padded.rom"});
    const RunResult sent =
        RunCli(dir, {"download", dir / "short.bin", "-c", config, "-p", sim.Device()});
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_THAT(sent.err, HasSubstr(warning));
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
}

// The dialog keeps its port between downloads: with --repeat the simulator
// reports each image on its own and ends quietly once the line stays silent.
TEST_F(DownloadTest, RepeatReportsEachImageSeparately) {
    const Cartridge cart = MakeCartridge("game.bin", 8192);
    // 4 s of silence ends the simulator: room for a second command line that
    // starts slowly on a loaded machine (at 1 s it sometimes found no device).
    Simulator sim(dir, {"--repeat", "--idle-timeout", "4"});
    for (int i = 0; i < 2; ++i) {
        const RunResult cli = RunCli(dir, DownloadArgs(cart, sim.Device(), {"--quiet"}));
        EXPECT_EQ(cli.status, 0) << cli.err;
        // 0.5 s: longer than the quiet spell that closes an image.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
    const std::string verdict = sim.Verdict();
    std::size_t reports = 0;
    for (auto at = verdict.find("received 8249 bytes"); at != std::string::npos;
         at = verdict.find("received 8249 bytes", at + 1))
        ++reports;
    EXPECT_EQ(reports, 2u) << verdict;
    EXPECT_THAT(verdict, Not(HasSubstr("MALFORMED")));
}

// ---- a device that stops taking data or goes away fails, bounded ----

struct LineFaultCase {
    const char* name;
    std::vector<std::string> simArgs;
    const char* cause;
    bool settingsComparable;  // a hung-up pty has no settings left to compare
};

class DownloadLineFaultTest : public DownloadTest,
                              public ::testing::WithParamInterface<LineFaultCase> {};

TEST_P(DownloadLineFaultTest, FailsWithTheWriteErrorAndItsCause) {
    const LineFaultCase& c = GetParam();
    // 32824 bytes: more than the pty's own buffer holds, so the fault is felt.
    const Cartridge cart = MakeCartridge("game.bin", 32768);
    Simulator sim(dir, c.simArgs);

    const RunResult cli = RunCli(dir, DownloadArgs(cart, sim.Device()));

    EXPECT_EQ(cli.status, 1) << cli.err;
    EXPECT_THAT(cli.err, HasSubstr("kestrelwing-cli: Error writing to comm port!\n"));
    EXPECT_THAT(cli.err, HasSubstr(c.cause));
    EXPECT_EQ(Occurrences(cli.err, "comm port"), 1u) << cli.err;
    EXPECT_EQ(Occurrences(cli.err, c.cause), 1u) << cli.err;
    EXPECT_THAT(cli.out, Not(HasSubstr("sent")));
    sim.Stop();
    EXPECT_EQ(sim.Wait(), 1) << sim.Verdict();
    if (c.settingsComparable) ExpectPortLeftAsFound(sim);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DownloadLineFaultTest,
    ::testing::Values(
        LineFaultCase{"Stall", {"--stall-after", "2048"}, "did not take the data in time", true},
        LineFaultCase{"HangUp", {"--hangup-after", "4096"}, "went away", false}),
    [](const auto& p) { return std::string(p.param.name); });

// A cancel reports what the port accepted: never fewer bytes than the
// cartridge received, and at most the one chunk the cancel discarded more.
TEST_F(DownloadTest, ACancelCountsWhatThePortAccepted) {
    const Cartridge cart = MakeCartridge("game.bin", 32768);
    // 9600 baud: a chunk takes 1.07 s, so the cancel lands mid-image.
    Simulator sim(dir, {"--line-rate", "9600", "--idle-timeout", "60"});
    std::vector<std::string> argv{CliPath()};
    for (const auto& a : DownloadArgs(cart, "COM1", {"--baud", "9600", "--json"}))
        argv.push_back(a);
    Child cli(argv, dir / "cli.out", dir / "cli.err", {{"KESTRELWING_PORTS", "COM1=" + sim.Device()}});
    WaitUntil([&] { return Occurrences(cli.Out(), "\"progress\"") >= 2; },
              std::chrono::seconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside a chunk's wait
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 128 + SIGINT) << cli.Err();
    sim.Stop();
    sim.Wait();

    const std::string out = cli.Out();
    const auto end = out.find("{\"event\":\"end\"");
    ASSERT_NE(end, std::string::npos) << out;
    const auto bytesAt = out.find("\"bytes\":", end);
    ASSERT_NE(bytesAt, std::string::npos) << out;
    const unsigned long reported = std::stoul(out.substr(bytesAt + 8));
    const std::string verdict = sim.Verdict();
    const auto receivedAt = verdict.find("received ");
    ASSERT_NE(receivedAt, std::string::npos) << verdict;
    const unsigned long received = std::stoul(verdict.substr(receivedAt + 9));
    EXPECT_GE(reported, received) << out << verdict;
    EXPECT_LT(reported, received + 1024) << out << verdict;
}

// ---- a port that another program holds is refused, with its holder ----

TEST_F(DownloadTest, PortHeldByAnotherProgramsFlockIsRefused) {
    const Cartridge cart = MakeCartridge("game.bin", 8192);
    Simulator sim(dir, {"--idle-timeout", "60"});
    std::optional<PortHolder> holder(std::in_place, sim.Device());

    const RunResult cli = RunCli(dir, DownloadArgs(cart, sim.Device()));

    EXPECT_EQ(cli.status, 1);
    EXPECT_THAT(cli.err, HasSubstr("kestrelwing-cli: You must select a comm port to use!\n"));
    EXPECT_THAT(cli.err, HasSubstr("held by process " + std::to_string(getpid())));
    holder.reset();
    sim.Stop();
    sim.Wait();
    EXPECT_THAT(sim.Verdict(), HasSubstr("received 0 bytes"));
}

TEST_F(DownloadTest, PortNamedByALiveLockFileIsRefused) {
    const Cartridge cart = MakeCartridge("game.bin", 8192);
    Simulator sim(dir, {"--idle-timeout", "60"});
    const fs::path lock = fs::path("/run/lock") / LockName(sim.Device());
    {
        std::ofstream out(lock);
        if (!out) GTEST_SKIP() << "/run/lock is not writable here";
        out << std::string(10 - std::to_string(getpid()).size(), ' ') << getpid() << "\n";
    }

    const RunResult cli = RunCli(dir, DownloadArgs(cart, sim.Device()));
    fs::remove(lock);

    EXPECT_EQ(cli.status, 1);
    EXPECT_THAT(cli.err, HasSubstr("held by process " + std::to_string(getpid())));
    EXPECT_THAT(cli.err, HasSubstr("lock file " + lock.string()));
    sim.Stop();
    sim.Wait();
    EXPECT_THAT(sim.Verdict(), HasSubstr("received 0 bytes"));
}

// ---- every catchable end cancels at once, restores the port and exits 128+signal ----

struct SignalCase {
    const char* name;
    int signal;
};

class DownloadSignalTest : public DownloadTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(DownloadSignalTest, CancelsPromptlyAndLeavesThePortAsFound) {
    const Cartridge cart = MakeCartridge("game.bin", 32768);
    // At 2400 baud one chunk takes 4.3 s and the image 137 s: a signal seen
    // only between chunks would be late, one that killed us would leave the
    // port changed, locked and exclusive.
    Simulator sim(dir, {"--line-rate", "2400", "--idle-timeout", "60"});
    std::vector<std::string> argv{CliPath()};
    for (const auto& a : DownloadArgs(cart, sim.Device(), {"--baud", "2400"})) argv.push_back(a);
    Child cli(argv, dir / "cli.out", dir / "cli.err");
    ASSERT_TRUE(ErrShows(cli, "sending")) << cli.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside a chunk's wait

    const auto start = std::chrono::steady_clock::now();
    cli.Signal(GetParam().signal);
    cli.Signal(GetParam().signal);  // a second one must not skip the clean-up

    EXPECT_EQ(cli.Wait(), 128 + GetParam().signal) << cli.Err();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_THAT(cli.Err(), HasSubstr("kestrelwing-cli: Download cancelled!\n"));
    EXPECT_THAT(cli.Err(), Not(HasSubstr("Error writing")));
    sim.Stop();
    sim.Wait();
    EXPECT_THAT(sim.Verdict(), Not(HasSubstr("byte for byte")));
    ExpectPortLeftAsFound(sim);
}

INSTANTIATE_TEST_SUITE_P(Signals, DownloadSignalTest,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT},
                                           SignalCase{"Terminate", SIGTERM},
                                           SignalCase{"HangUp", SIGHUP},
                                           SignalCase{"Quit", SIGQUIT},
                                           SignalCase{"BrokenPipe", SIGPIPE}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- inputs are checked before the port is touched ----

// The port is held by another program's flock: had the command gone near
// it, it would say so. It must refuse for the input alone.
struct InputCheckCase {
    std::string name;
    // An input of this kind as the binary (or, with `config`, as the
    // configuration of an 8192-byte binary)...
    std::optional<InputKindCase> kind;
    bool config = false;
    // ... or these arguments, made by `prepare`.
    std::vector<std::string> (*prepare)(const TempDir& dir) = nullptr;
    std::vector<std::string> messages;  // in this order on stderr; {dir} replaced
};

class DownloadInputCheckTest : public DownloadTest,
                               public ::testing::WithParamInterface<InputCheckCase> {
  protected:
    // The download's arguments before --port; empty when the input cannot
    // be made here.
    std::vector<std::string> Arguments(const InputCheckCase& c) {
        if (!c.kind) return c.prepare(dir);
        const fs::path input = dir / (c.config ? "input.cfg" : "input.bin");
        if (!MakeInput(c.kind->kind, input)) return {};
        if (!c.config) return {input.string()};
        WriteBytes(dir / "game.bin", TestPattern(8192));
        return {dir / "game.bin", "--config", input.string()};
    }
};

TEST_P(DownloadInputCheckTest, RefusesBeforeThePortIsTouched) {
    const InputCheckCase& c = GetParam();
    std::vector<std::string> args = Arguments(c);
    if (args.empty()) GTEST_SKIP() << "cannot make this input here";
    PseudoTerminal pty;
    const PortHolder holder(pty.Path());
    args.insert(args.begin(), "download");
    args.insert(args.end(), {"--port", "COM1"});

    const RunResult cli = RunCli(dir, args, {{"KESTRELWING_PORTS", "COM1=" + pty.Path()}});

    EXPECT_EQ(cli.status, 1) << cli.err;
    std::size_t from = 0;
    for (std::string message : c.messages) {
        for (auto at = message.find("{dir}"); at != std::string::npos; at = message.find("{dir}"))
            message.replace(at, 5, dir.Path().string());
        const auto at = cli.err.find(message, from);
        EXPECT_NE(at, std::string::npos) << "missing, or out of order: " << message << "\n"
                                         << cli.err;
        if (at != std::string::npos) from = at + 1;
    }
    EXPECT_THAT(cli.err, Not(HasSubstr("comm port")));
    EXPECT_THAT(cli.err, Not(HasSubstr("held by")));
}

std::vector<InputCheckCase> InputChecks() {
    std::vector<InputCheckCase> cases;
    for (const InputKindCase& kind : kInputKinds) {
        const std::string fault = std::string(kind.fault) + "\n";
        cases.push_back({std::string(kind.name) + "Binary",
                         kind,
                         false,
                         nullptr,
                         {"{dir}/input.bin: " + fault, "kestrelwing-cli: Error reading ROM!\n"}});
        cases.push_back({std::string(kind.name) + "Config",
                         kind,
                         true,
                         nullptr,
                         {"{dir}/input.cfg: " + fault, "kestrelwing-cli: Error reading ROM!\n"}});
    }
    // A .rom image the cartridge would reject: the first fault, and the way out.
    const auto malformedRom = [](const TempDir& dir) {
        WriteBytes(dir / "bad.rom", {0xA8, 0x01, 0xFD, 0x50});
        return std::vector<std::string>{dir / "bad.rom"};
    };
    cases.push_back(
        {"MalformedRom",
         std::nullopt,
         false,
         malformedRom,
         {"kestrelwing-cli: The ROM image is malformed!\n",
          "{dir}/bad.rom: fault at offset 2: record count 1 does not match", "--force"}});
    // An empty binary: with a configuration it would send an image of zeros.
    cases.push_back({"EmptyBinaryWithConfig",
                     std::nullopt,
                     false,
                     [](const TempDir& dir) {
                         WriteBytes(dir / "empty.bin", {});
                         WriteText(dir / "game.cfg", kWorkedExample);
                         return std::vector<std::string>{dir / "empty.bin", "--config",
                                                         dir / "game.cfg"};
                     },
                     {"kestrelwing-cli: The binary is empty!\n",
                      "{dir}/empty.bin: the file is empty (0 bytes)"}});
    // The configuration named with a .rom image is not even looked at.
    cases.push_back(
        {"ConfigIgnoredWithARom",
         std::nullopt,
         false,
         [](const TempDir& dir) {
             WriteBytes(dir / "bad.rom", {0xA8, 0x01, 0xFD, 0x50});
             mkfifo((dir / "input.cfg").c_str(), 0644);
             return std::vector<std::string>{dir / "bad.rom", "--config", dir / "input.cfg"};
         },
         {"The ROM image is malformed!"}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Inputs, DownloadInputCheckTest, ::testing::ValuesIn(InputChecks()),
                         [](const auto& p) { return p.param.name; });

TEST_F(DownloadTest, ForceSendsARomThatInspectRejects) {
    const fs::path rom = dir / "bad.rom";
    WriteBytes(rom, TestPattern(3000));
    Simulator sim(dir, {"--expect", rom.string()});
    const RunResult cli = RunCli(dir, {"download", rom.string(), "--port", "COM1", "--force"},
                                 {{"KESTRELWING_PORTS", "COM1=" + sim.Device()}});
    EXPECT_EQ(cli.status, 0) << cli.err;
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
    EXPECT_THAT(sim.Verdict(), HasSubstr("byte for byte"));
    ExpectPortLeftAsFound(sim);
}

// ---- refusals: usage errors exit 2, everything else 1 with its message ----

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;  // {port}, {dir} are replaced
    std::map<std::string, std::string> env;
    int status;
    std::vector<std::string> messages;  // in this order on stderr
};

class DownloadRefusalTest : public DownloadTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DownloadRefusalTest, RefusesWithItsMessagesAndSendsNothing) {
    const RefusalCase& c = GetParam();
    WriteBytes(dir / "game.bin", TestPattern(8192));
    WriteBytes(dir / "odd.bin", TestPattern(1000));
    WriteBytes(dir / "empty.rom", {});
    WriteText(dir / "game.txt", "not a cartridge");
    WriteText(dir / "plain-file", "");
    mkfifo((dir / "fifo").c_str(), 0644);  // no reader: its open fails as if unplugged
    Simulator sim(dir, {"--idle-timeout", "60"});
    auto expand = [&](std::string text) {
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"{port}", sim.Device()},
              std::pair<std::string, std::string>{"{dir}", dir.Path().string()}}) {
            for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
                text.replace(at, key.size(), value);
        }
        return text;
    };
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(expand(a));
    std::map<std::string, std::string> env{{"KESTRELWING_PORTS", ""}};
    for (const auto& [name, value] : c.env) env[name] = expand(value);

    const RunResult cli = RunCli(dir, args, env);

    EXPECT_EQ(cli.status, c.status) << cli.err;
    std::size_t from = 0;
    for (const auto& message : c.messages) {
        const auto at = cli.err.find(expand(message), from);
        EXPECT_NE(at, std::string::npos) << "missing, or out of order: " << message << "\n"
                                         << cli.err;
        if (at != std::string::npos) from = at + 1;
    }
    sim.Stop();
    sim.Wait();
    EXPECT_THAT(sim.Verdict(), HasSubstr("received 0 bytes"));
    ExpectPortLeftAsFound(sim);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, DownloadRefusalTest,
    ::testing::Values(
        RefusalCase{"PortNotAComName",
                    {"download", "{dir}/game.bin", "--port", "LPT1"},
                    {},
                    2,
                    {"neither COM1 to COM256 nor a device path"}},
        RefusalCase{"PortCom0", {"download", "{dir}/game.bin", "--port", "COM0"}, {}, 2, {}},
        RefusalCase{"PortPastCom256",
                    {"download", "{dir}/game.bin", "--port", "COM257"},
                    {},
                    2,
                    {"--port: COM257 is neither COM1 to COM256 nor a device path"}},
        RefusalCase{"RateNotInTheList",
                    {"download", "{dir}/game.bin", "--port", "{port}", "--baud", "1200"},
                    {},
                    2,
                    {"--baud"}},
        RefusalCase{"NoPort", {"download", "{dir}/game.bin"}, {}, 2, {"--port"}},
        RefusalCase{"ComNameWithoutDevice",
                    {"download", "{dir}/game.bin", "--port", "COM5"},
                    {{"KESTRELWING_PORTS", "COM1={port}"}},
                    1,
                    {"You must select a comm port to use!", "COM5 stands for no device",
                     "kestrelwing-cli ports"}},
        RefusalCase{"MissingDevice",
                    {"download", "{dir}/game.bin", "--port", "{dir}/ttyUSB7"},
                    {},
                    1,
                    {"You must select a comm port to use!", "{dir}/ttyUSB7 does not exist",
                     "kestrelwing-cli ports"}},
        RefusalCase{"NotASerialDevice",
                    {"download", "{dir}/game.bin", "--port", "{dir}/plain-file"},
                    {},
                    1,
                    {"You must select a comm port to use!", "not a serial device"}},
        RefusalCase{"FifoIsNotASerialDevice",
                    {"download", "{dir}/game.bin", "--port", "{dir}/fifo"},
                    {},
                    1,
                    {"You must select a comm port to use!", "{dir}/fifo is not a serial device"}},
        RefusalCase{"BinaryNameNotAccepted",
                    {"download", "{dir}/game.txt", "--port", "{port}"},
                    {},
                    1,
                    {"You must specify a binary to download!"}},
        RefusalCase{"BinaryMissing",
                    {"download", "{dir}/missing.bin", "--port", "{port}"},
                    {},
                    1,
                    {"The file could not be located.", "{dir}/missing.bin: No such file or directory",
                     "Error reading ROM!"}},
        RefusalCase{
            "ConfigurationMissing",
            {"download", "{dir}/game.bin", "--config", "{dir}/missing.cfg", "--port", "{port}"},
            {},
            1,
            {"The file could not be located.", "{dir}/missing.cfg: No such file or directory",
             "Error reading ROM!"}},
        RefusalCase{"BinaryOfNoLayoutSize",
                    {"download", "{dir}/odd.bin", "--port", "{port}"},
                    {},
                    1,
                    {"Bad File size!", "{dir}/odd.bin is 1000 bytes", "Error reading ROM!"}},
        RefusalCase{"EmptyRom",
                    {"download", "{dir}/empty.rom", "--port", "{port}"},
                    {},
                    1,
                    {"The ROM image is empty!"}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kw::test
