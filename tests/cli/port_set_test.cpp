// kestrelwing-cli download to several ports at once, against kestrelwing-sim
// over real pseudo-terminals: results per port, exit status, every port put
// back, and the --json stream.
#include <gmock/gmock.h>

#include <optional>

#include "e2e_support.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class PortSetTest : public ::testing::Test {
  protected:
    // A binary of `size` bytes and the image the cartridges must receive.
    fs::path MakeBinary(std::size_t size) {
        // Writes the test pattern to game.bin, then runs the CLI's `build` on it to make
        // expected.rom. The simulators compare what they receive against that file through
        // `--expect`. A failed build is an EXPECT, not an ASSERT, so the caller still gets the
        // binary and the test goes on to report later mismatches as well.
        const fs::path binary = dir / "game.bin";
        WriteBytes(binary, TestPattern(size));
        const RunResult built =
            RunCli(dir, {"build", binary.string(), "--output", expected.string()});
        EXPECT_EQ(built.status, 0) << built.err;
        return binary;
    }

    // The table line of `port` on stdout.
    static std::string TableLine(const std::string& out, const std::string& port) {
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(port + " ", 0) == 0) return line;
        // An empty result means the port has no row in the table. The --all-ports test relies on
        // this for the ports it skips.
        return std::string();
    }

    TempDir dir;
    // Built from `dir`, so it depends on `dir` being declared first; reordering the two members
    // would read an unconstructed TempDir.
    fs::path expected = dir / "expected.rom";
};

// ---- port sets: each port's result, the exit status, every port restored ----

enum class Port { kGood, kMissing, kStalled, kHungUp };

// One row of the parameter table: the kind of each port in COM order, the size of the binary to
// download and the exit status the CLI must return.
struct PortSetCase {
    const char* name;
    std::vector<Port> ports;  // COM1, COM2, ... in this order
    std::size_t binarySize;   // 32768 where a fault must outlast the pty's buffer
    int status;
};

class PortSetResultTest : public PortSetTest, public ::testing::WithParamInterface<PortSetCase> {};

TEST_P(PortSetResultTest, ReportsEachPortAndRestoresEveryOne) {
    const PortSetCase& c = GetParam();
    const fs::path binary = MakeBinary(c.binarySize);
    // One simulator serves every good port, with one device per good port. This count sizes it,
    // and it later decides between per-device and single verdicts.
    const auto good =
        static_cast<std::size_t>(std::count(c.ports.begin(), c.ports.end(), Port::kGood));
    // Each simulator is created only when its kind appears. The listed cases hold at most one
    // stalled and one hung-up port, so one optional of each kind is enough.
    std::optional<Simulator> goodSim, stalled, hungUp;
    if (good > 0)
        goodSim.emplace(dir, std::vector<std::string>{"--expect", expected.string()}, "good", good);
    std::string map;
    std::vector<std::string> args{"download", binary.string()};
    std::size_t nextGood = 0;
    std::vector<std::string> goodDevices;
    for (std::size_t i = 0; i < c.ports.size(); ++i) {
        std::string device;
        switch (c.ports[i]) {
            case Port::kGood:
                // Good ports take the shared simulator's devices in turn. With {kGood, kMissing,
                // kGood}, COM1 gets Devices()[0] and COM3 gets Devices()[1].
                device = goodSim->Devices()[nextGood++];
                goodDevices.push_back(device);
                break;
            case Port::kMissing:
                // Points at a path in the temp dir that is never created, so the CLI finds no
                // device there.
                device = dir / "ttyUSB9";
                break;
            case Port::kStalled:
                stalled.emplace(
                    dir, std::vector<std::string>{"--stall-after", "2048", "--idle-timeout", "60"},
                    "stalled");
                device = stalled->Device();
                break;
            case Port::kHungUp:
                hungUp.emplace(dir, std::vector<std::string>{"--hangup-after", "4096"}, "hungup");
                device = hungUp->Device();
                break;
        }
        const std::string com = "COM" + std::to_string(i + 1);
        // For {kGood, kMissing, kGood} this builds "COM1=<dev0>;COM2=<dir>/ttyUSB9;COM3=<dev1>"
        // and the arguments `download <bin> -p COM1 -p COM2 -p COM3`.
        map += (map.empty() ? "" : ";") + com + "=" + device;
        args.insert(args.end(), {"-p", com});
    }

    const RunResult cli = RunCli(dir, args, {{"KESTRELWING_PORTS", map}});

    EXPECT_EQ(cli.status, c.status) << cli.err;
    // The cells are padded with spaces so each matches a whole table column. Stalled and hung-up
    // ports share one text; the stderr checks below tell them apart.
    static const std::map<Port, std::string> kResult{
        {Port::kGood, " ok "},
        {Port::kMissing, " You must select a comm port to use! "},
        {Port::kStalled, " Error writing to comm port! "},
        {Port::kHungUp, " Error writing to comm port! "}};
    // Only the "One" case has a single port, and that port is good, so goodDevices.front() always
    // exists here.
    if (c.ports.size() == 1) {
        // One port is the plain download, with its one line of result.
        EXPECT_THAT(cli.out, HasSubstr("sent 8249 bytes to " + goodDevices.front()));
    } else {
        // With several ports, each COMn row of the table must carry the result text for that
        // port's kind.
        for (std::size_t i = 0; i < c.ports.size(); ++i) {
            const std::string com = "COM" + std::to_string(i + 1);
            EXPECT_THAT(TableLine(cli.out, com), HasSubstr(kResult.at(c.ports[i]))) << cli.out;
        }
    }
    if (stalled) {
        EXPECT_THAT(cli.err, HasSubstr("did not take the data in time"));
        // The stalled simulator runs with an idle timeout of 60, so it is stopped rather than
        // waited out before its port settings are checked.
        stalled->Stop();
        stalled->Wait();
        ExpectPortLeftAsFound(*stalled);
    }
    if (hungUp) {
        EXPECT_THAT(cli.err, HasSubstr("went away"));
        // The hung-up simulator ends by itself after 4096 bytes, so it is only waited for.
        hungUp->Wait();
        EXPECT_THAT(hungUp->Verdict(), HasSubstr("stopped: hung-up"));
    }
    if (goodSim) {
        EXPECT_EQ(goodSim->Wait(), 0) << goodSim->Verdict();
        for (const std::string& device : goodDevices) {
            // A simulator with several devices gives one verdict per device. With a single good
            // port, its one overall verdict is used.
            const std::string verdict = good > 1 ? goodSim->VerdictOf(device) : goodSim->Verdict();
            EXPECT_THAT(verdict, HasSubstr("byte for byte")) << device;
            ExpectPortLeftAsFound(verdict);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, PortSetResultTest,
    ::testing::Values(
        PortSetCase{"One", {Port::kGood}, 8192, 0},
        PortSetCase{"Three", {Port::kGood, Port::kGood, Port::kGood}, 8192, 0},
        PortSetCase{"OneMissingAmongThree", {Port::kGood, Port::kMissing, Port::kGood}, 8192, 1},
        PortSetCase{"OneStalledAmongThree", {Port::kStalled, Port::kGood, Port::kGood}, 32768, 1},
        PortSetCase{"OneHungUpAmongThree", {Port::kGood, Port::kGood, Port::kHungUp}, 32768, 1}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- one device, one entry: refused before any port opens ----

struct SharedDeviceCase {
    const char* name;
    std::vector<std::string> ports;  // "PTY" and "LINK" stand for the device and a link to it
    std::string map;                 // the same stand-ins
    std::vector<std::string> named;  // in the message
};

class SharedDeviceTest : public PortSetTest,
                         public ::testing::WithParamInterface<SharedDeviceCase> {};

TEST_P(SharedDeviceTest, IsRefusedNamingBothAndNothingIsSent) {
    const SharedDeviceCase& c = GetParam();
    const fs::path binary = MakeBinary(8192);
    const PseudoTerminal device;  // nobody reads it: a send would stall
    const std::string link = dir / "by-id-link";
    fs::create_symlink(device.Path(), link);
    // Replaces every "PTY" in the text with the pseudo-terminal's path and every "LINK" with the
    // symlink's path. The search restarts from the front after each replacement.
    const auto real = [&](std::string text) {
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"PTY", device.Path()}, {"LINK", link}})
            for (auto at = text.find(from); at != std::string::npos; at = text.find(from))
                text.replace(at, from.size(), to);
        return text;
    };
    std::vector<std::string> args{"download", binary.string()};
    for (const std::string& port : c.ports) args.insert(args.end(), {"-p", real(port)});
    // An empty port list selects the --all-ports form, which draws both names from the variable.
    if (c.ports.empty()) args.push_back("--all-ports");

    const RunResult cli = RunCli(dir, args, {{"KESTRELWING_PORTS", real(c.map)}});

    // Exit status 2 marks this refusal, unlike the status 1 of a failed download.
    EXPECT_EQ(cli.status, 2) << cli.err;
    EXPECT_THAT(cli.err,
                HasSubstr(real(c.named[0]) + " and " + real(c.named[1]) + " are one device ("))
        << cli.err;
    // Neither "sending" nor a "held by" check appears, so no download started.
    EXPECT_THAT(cli.err, Not(HasSubstr("sending"))) << cli.err;
    EXPECT_THAT(cli.err, Not(HasSubstr("held by"))) << cli.err;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, SharedDeviceTest,
    ::testing::Values(
        SharedDeviceCase{"SameComNameTwice", {"COM1", "COM1"}, "COM1=PTY", {"COM1", "COM1"}},
        SharedDeviceCase{"ComNameAndItsPath", {"COM1", "PTY"}, "COM1=PTY", {"COM1", "PTY"}},
        SharedDeviceCase{"PathAndALinkToIt", {"PTY", "LINK"}, "", {"PTY", "LINK"}},
        SharedDeviceCase{
            "TwoComNamesOfOneDevice", {"COM1", "COM2"}, "COM1=PTY;COM2=LINK", {"COM1", "COM2"}},
        SharedDeviceCase{"LetterCase", {"com1", "COM1"}, "COM1=PTY", {"com1", "COM1"}},
        SharedDeviceCase{
            "AllPortsWithTwoNamesForOneDevice", {}, "COM1=PTY;COM2=LINK", {"COM1", "COM2"}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- --all-ports takes the free ports and leaves the others alone ----

TEST_F(PortSetTest, AllPortsLoadsEveryFreePortAndOnlyThose) {
    const fs::path binary = MakeBinary(8192);
    // Two devices: COM1 and COM3 of the map below.
    Simulator sim(dir, {"--expect", expected.string()}, "sim", 2);
    PseudoTerminal busy;
    // Holding the pseudo-terminal open from this test process makes COM4 show as held by getpid().
    PortHolder holder(busy.Path());
    const std::string map = "COM1=" + sim.Devices()[0] + ";COM2=" + dir / "ttyUSB9" +
                            ";COM3=" + sim.Devices()[1] + ";COM4=" + busy.Path();

    const RunResult cli =
        RunCli(dir, {"download", binary.string(), "--all-ports"}, {{"KESTRELWING_PORTS", map}});

    EXPECT_EQ(cli.status, 0) << cli.err;
    EXPECT_THAT(TableLine(cli.out, "COM1"), HasSubstr(" ok "));
    EXPECT_THAT(TableLine(cli.out, "COM3"), HasSubstr(" ok "));
    // Skipped ports get no row in the table at all; their reasons go to stderr only.
    EXPECT_EQ(TableLine(cli.out, "COM2"), "");
    EXPECT_EQ(TableLine(cli.out, "COM4"), "");
    // The ports left out are named, with why.
    EXPECT_THAT(cli.err, HasSubstr("COM2 (" + dir / "ttyUSB9" + ") skipped: absent"));
    EXPECT_THAT(cli.err, HasSubstr("COM4 (" + busy.Path() + ") skipped: held by process " +
                                   std::to_string(getpid())));
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
}

// ---- --quiet leaves out the progress, not the results ----

TEST_F(PortSetTest, QuietStillPrintsTheTableOfResults) {
    const fs::path binary = MakeBinary(8192);
    Simulator sim(dir, {"--expect", expected.string()}, "sim", 2);
    const std::string map = "COM1=" + sim.Devices()[0] + ";COM2=" + sim.Devices()[1];

    const RunResult cli =
        RunCli(dir, {"download", binary.string(), "-p", "COM1", "-p", "COM2", "-q"},
               {{"KESTRELWING_PORTS", map}});

    EXPECT_EQ(cli.status, 0) << cli.err;
    // The header row starts with "port", and its result column shows the table is still printed
    // under -q.
    EXPECT_THAT(TableLine(cli.out, "port"), HasSubstr(" result "));
    EXPECT_THAT(TableLine(cli.out, "COM1"), HasSubstr(" ok "));
    EXPECT_THAT(TableLine(cli.out, "COM2"), HasSubstr(" ok "));
    // With -q, stderr stays empty: no progress and no per-port messages.
    EXPECT_EQ(cli.err, "");
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
}

// With --watch the set is chosen again each round: a port given back joins
// the next one; one that stays held is named once. Ignored entries of the
// variable are warned of once.
TEST_F(PortSetTest, AWatchChoosesThePortsAgainEachRound) {
    const fs::path binary = MakeBinary(8192);
    Simulator sim(dir, {"--repeat", "--idle-timeout", "20"}, "sim", 2);
    const PseudoTerminal busy;
    const PortHolder busyHolder(busy.Path());
    const std::string map = "COM1=" + sim.Devices()[0] + ";COM2=" + sim.Devices()[1] +
                            ";COM3=" + busy.Path() + ";junk;COM257=/dev/x";
    // COM2's device is held inside an optional so it can be released after round 1.
    std::optional<PortHolder> holder(std::in_place, sim.Devices()[1]);
    Child cli({CliPath(), "download", binary.string(), "--all-ports", "--watch"}, dir / "cli.out",
              dir / "cli.err", {{"KESTRELWING_PORTS", map}});
    // In round 1, COM2 and COM3 are held, so only COM1 is loaded.
    ASSERT_TRUE(ErrShows(cli, " round 1 ok: 8249 bytes to COM1 in ")) << cli.Err();
    holder.reset();
    // Changes the binary's contents (same size) before waiting for round 2.
    WriteBytes(binary, TestPattern(8192, 3));
    ASSERT_TRUE(ErrShows(cli, " round 2 ")) << cli.Err();
    cli.Signal(SIGINT);

    EXPECT_EQ(cli.Wait(), 128 + SIGINT) << cli.Err();
    // Once its holder is gone, COM2 joins COM1 in round 2.
    EXPECT_THAT(cli.Err(), HasSubstr(" round 2 ok: 8249 bytes to COM1 COM2 in "));
    // Both held devices are named once over both rounds, even though COM3's stays held the whole
    // time.
    for (const std::string& device : {sim.Devices()[1], busy.Path()})
        EXPECT_EQ(Occurrences(cli.Err(), " (" + device + ") skipped: held by process "), 1u) << cli.Err();
    // "junk" has no '=' and COM257 is above the 1 to 256 range the ports tests give, so both are
    // ignored and warned of only once across the rounds.
    EXPECT_EQ(Occurrences(cli.Err(), "warning: KESTRELWING_PORTS: ignored \"junk\", \"COM257=/dev/x\""),
              1u)
        << cli.Err();
    sim.Stop();
    sim.Wait();
}

TEST_F(PortSetTest, AllPortsWithNoneFreeFails) {
    const fs::path binary = MakeBinary(8192);
    const RunResult cli =
        RunCli(dir, {"download", binary.string(), "--all-ports"}, {{"KESTRELWING_PORTS", ""}});
    // An empty variable leaves no port to choose, and the CLI exits 1.
    EXPECT_EQ(cli.status, 1);
    EXPECT_THAT(cli.err, HasSubstr("no port is free"));
}

// ---- a signal cancels every port, restores each and exits 128+signal ----

TEST_F(PortSetTest, ASignalCancelsEveryPortAndRestoresEach) {
    const fs::path binary = MakeBinary(8192);
    // At 2400 baud the image takes 34 s: the signal comes in the middle.
    Simulator sim(dir, {"--line-rate", "2400", "--idle-timeout", "60"}, "sim", 3);
    const std::string map =
        "COM1=" + sim.Devices()[0] + ";COM2=" + sim.Devices()[1] + ";COM3=" + sim.Devices()[2];
    Child cli({CliPath(), "download", binary.string(), "-p", "COM1", "-p", "COM2", "-p", "COM3",
               "--baud", "2400"},
              dir / "cli.out", dir / "cli.err", {{"KESTRELWING_PORTS", map}});
    // The signal is sent only after all three ports have reported that they are sending.
    for (const char* port : {"COM1: sending", "COM2: sending", "COM3: sending"})
        ASSERT_TRUE(ErrShows(cli, port)) << cli.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const auto start = std::chrono::steady_clock::now();
    cli.Signal(SIGTERM);
    EXPECT_EQ(cli.Wait(), 128 + SIGTERM) << cli.Err();
    // Cancelling all three ports must take well under the remaining transfer time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    for (const char* port : {"COM1", "COM2", "COM3"})
        EXPECT_THAT(cli.Err(), HasSubstr(std::string(port) + ": Download cancelled!\n"));
    EXPECT_THAT(cli.Err(), Not(HasSubstr("Error writing")));
    sim.Stop();
    sim.Wait();
    for (const std::string& device : sim.Devices()) {
        // A cut-off transfer must not be accepted as a well-formed image on any device, yet each
        // port's settings must still be restored.
        EXPECT_THAT(sim.VerdictOf(device), Not(HasSubstr("well-formed"))) << device;
        ExpectPortLeftAsFound(sim.VerdictOf(device));
    }
}

// ---- --json: one object a line, telling what the human output tells ----

struct JsonCase {
    const char* name;
    std::size_t binarySize;  // 1000 fits no layout: the build fails
    int status;
};

class PortSetJsonTest : public PortSetTest, public ::testing::WithParamInterface<JsonCase> {};

// The stream read by a real JSON parser, one line at a time: every line an
// object with an event; progress rising to the total; per port its messages
// (text and detail) and its end.
std::string JsonDigest(const TempDir& dir, const std::string& stream) {
    // The stream goes through a file so the python script can read it line by line.
    WriteText(dir / "stream.jsonl", stream);
    Child python({"python3", "-c",
                  "import json, sys\n"
                  "last = {}\n"
                  "for line in open(sys.argv[1]):\n"
                  "    e = json.loads(line)\n"
                  "    assert isinstance(e, dict), line\n"
                  "    k, p = e['event'], e.get('port')\n"
                  "    if k == 'progress':\n"
                  "        assert e['bytes'] > last.get(p, 0) and e['bytes'] <= e['total'], line\n"
                  "        last[p] = e['bytes']\n"
                  "    elif k == 'start':\n"
                  "        print('start', p, e['bytes'], e['rate'], bool(e['device']))\n"
                  "    elif k == 'message':\n"
                  "        print('message', p or '-', e['text'] + '|' + e['detail'])\n"
                  "    elif k == 'end':\n"
                  "        print('end', p, e['result'], e['ok'], e['bytes'], last.get(p, 0))\n"
                  "    else:\n"
                  "        print(k, e['round'], e['ok'])\n",
                  dir / "stream.jsonl"},
                 dir / "py.out", dir / "py.err");
    // Any failed assert or missing key in the script makes python exit non-zero, which fails this
    // check. For example, an event other than progress, start, message or end that lacks "round"
    // or "ok" would do so.
    EXPECT_EQ(python.Wait(), 0) << python.Err();
    // The digest prints start, message, end and round lines. An end line closes with the port's
    // last progress count, so "end COM1 ok True 8249 8249" shows progress reached the final byte
    // count.
    return python.Out();
}

// The messages of the human output, as the digest writes them.
std::string HumanMessages(const std::string& err) {
    std::string digest;
    std::istringstream lines(err);
    std::string line, pending;
    // A message is held back until the next line shows whether a two-space-indented detail
    // follows. The pair is written as "text|detail", with an empty detail if none follows.
    auto flush = [&](const std::string& detail) {
        if (!pending.empty()) digest += pending + "|" + detail + "\n";
        pending.clear();
    };
    while (std::getline(lines, line)) {
        if (line.rfind("  ", 0) == 0) {
            flush(line.substr(2));
            continue;
        }
        // Any line that is not a detail closes the pending message first. Unprefixed lines, such
        // as the table, are then dropped.
        flush("");
        const std::string prefix = "kestrelwing-cli: ";
        if (line.rfind(prefix, 0) != 0) continue;
        std::string rest = line.substr(prefix.size());
        std::string port = "-";
        // Only single-digit COM names are split off. "COM2: You must select a comm port to use!"
        // becomes port COM2 with text "You must select a comm port to use!", skipping the 6
        // characters of "COM2: ".
        if (rest.rfind("COM", 0) == 0 && rest.find(": ") == 4) {
            port = rest.substr(0, 4);
            rest = rest.substr(6);
        }
        // Sending and progress lines have no counterpart among the JSON messages, so they are left
        // out.
        if (rest.rfind("sending ", 0) == 0 || rest.find("% (") != std::string::npos) continue;
        pending = "message " + port + " " + rest;
    }
    // Closes a message that ends stderr without a detail.
    flush("");
    return digest;
}

TEST_P(PortSetJsonTest, TellsWhatTheHumanOutputTells) {
    const JsonCase& c = GetParam();
    const fs::path binary = dir / "game.bin";
    WriteBytes(binary, TestPattern(c.binarySize));
    // Only the 8192 case builds the expected image. The 1000-byte binary fits no layout, so the
    // build inside `download` fails.
    if (c.binarySize == 8192) MakeBinary(8192);
    Simulator sim(dir, {"--idle-timeout", "5"});
    const std::string map = "COM1=" + sim.Device() + ";COM2=" + dir / "ttyUSB9";

    const RunResult cli =
        RunCli(dir, {"download", binary.string(), "-p", "COM1", "-p", "COM2", "--json"},
               {{"KESTRELWING_PORTS", map}});
    EXPECT_EQ(cli.status, c.status) << cli.err;
    const std::string digest = JsonDigest(dir, cli.out);

    std::string messages;
    std::istringstream lines(digest);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("message ", 0) == 0) messages += line + "\n";
    // The message lines of the JSON stream must equal the messages of stderr, in the same order
    // and with the same details.
    EXPECT_EQ(messages, HumanMessages(cli.err)) << cli.err;
    EXPECT_THAT(cli.err, HasSubstr("result")) << "the table goes to stderr";

    if (c.binarySize == 8192) {
        // "True" means the start event carried a non-empty device.
        EXPECT_THAT(digest, HasSubstr("start COM1 8249 57600 True\n"));
        EXPECT_THAT(digest, HasSubstr("end COM1 ok True 8249 8249\n"));
        EXPECT_THAT(digest, HasSubstr("end COM2 You must select a comm port to use! False 0 0\n"));
        EXPECT_THAT(messages, HasSubstr("message COM2 You must select a comm port to use!|"));
    } else {
        EXPECT_THAT(digest, Not(HasSubstr("start ")));
        // The build failure belongs to no port, so its message has "-" for a port, while COM1's
        // end event still reports it.
        EXPECT_THAT(messages, HasSubstr("message - Bad File size!|"));
        EXPECT_THAT(digest, HasSubstr("end COM1 Bad File size! False 0 0\n"));
    }
    // The round event's ok must agree with the exit status.
    EXPECT_THAT(digest, HasSubstr(std::string("round 1 ") + (c.status == 0 ? "True" : "False")));
    sim.Stop();
    sim.Wait();
}

INSTANTIATE_TEST_SUITE_P(Streams, PortSetJsonTest,
                         ::testing::Values(JsonCase{"OnePortMissing", 8192, 1},
                                           JsonCase{"BuildFails", 1000, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kw::test
