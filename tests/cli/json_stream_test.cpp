// download --json for every outcome: a refusal before any port opens, build
// notes and warnings, a cancel; every object with the members the man page
// gives its event, "port" among them; and the people's view on the same
// terminal never drawing over the JSON lines.
#include <gmock/gmock.h>

#include <functional>
#include <regex>

#include "e2e_support.h"
#include "tests/support/wait_until.h"
#include "terminal_run.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each event's members, as docs/kestrelwing-cli.1 lists them.
constexpr const char* kMembers = R"({
  "start": ["event", "port", "device", "bytes", "rate"],
  "progress": ["event", "port", "bytes", "total", "percent"],
  "message": ["event", "port", "text", "detail"],
  "end": ["event", "port", "device", "result", "ok", "bytes", "seconds"],
  "round": ["event", "port", "round", "time", "ok"]
})";

// The stream read by a real JSON parser, every object checked against
// kMembers; a line for each message, end and round ("-" for null).
std::string Digest(const TempDir& dir, const std::string& stream) {
    // The stream and the expected member lists are written as files for the Python script, which
    // takes both paths as arguments, so nothing needs quoting inside the program text.
    WriteText(dir / "stream.jsonl", stream);
    WriteText(dir / "members.json", kMembers);
    // posix_spawnp finds python3 on PATH. json.loads fails on any line that is not one complete
    // object, and the sorted-keys assert makes a missing or an extra member fail. Booleans print
    // as True and False, and a null port or device prints as "-". A typical digest line is "end -
    // - The file could not be located. False".
    Child python({"python3", "-c",
                  "import json, sys\n"
                  "members = json.load(open(sys.argv[2]))\n"
                  "def s(v): return '-' if v is None else str(v)\n"
                  "for line in open(sys.argv[1]):\n"
                  "    e = json.loads(line)\n"
                  "    k = e['event']\n"
                  "    assert sorted(e) == sorted(members[k]), line\n"
                  "    if k == 'message':\n"
                  "        print('message', s(e['port']), e['text'] + '|' + e['detail'])\n"
                  "    elif k == 'end':\n"
                  "        print('end', s(e['port']), s(e['device']), e['result'], e['ok'])\n"
                  "    elif k == 'round':\n"
                  "        print('round', s(e['port']), e['round'], e['ok'])\n"
                  "    elif k == 'start':\n"
                  "        print('start', s(e['port']))\n",
                  dir / "stream.jsonl", dir / "members.json"},
                 dir / "py.out", dir / "py.err");
    // A failed assert or parse makes Python exit non-zero with its traceback on py.err; that
    // traceback and the raw stream go into the failure text.
    EXPECT_EQ(python.Wait(), 0) << python.Err() << stream;
    return python.Out();
}

// ---- a refusal before any port opens: its messages, then an end of no port ----

struct JsonRefusalCase {
    // Names the instantiated test through the last lambda of INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // A function rather than a fixed list, because some cases must first make files in the test's
    // own folder, such as a folder, a link or an empty binary.
    std::function<std::vector<std::string>(const TempDir&)> args;  // after "download"
    // 1 for a refused file or match, 2 for a usage error of a port argument.
    int status;
    std::string firstMessage;  // its start
    std::string detail;        // in the first message's detail
};

class JsonRefusalTest : public ::testing::TestWithParam<JsonRefusalCase> {};

TEST_P(JsonRefusalTest, EndsWithAnEndOfNoPort) {
    const JsonRefusalCase& c = GetParam();
    TempDir dir;
    WriteBytes(dir / "game.bin", TestPattern(8192));
    PseudoTerminal port;  // nobody reads it; nothing may be sent to it

    std::vector<std::string> args{"download", "--json"};
    const std::vector<std::string> more = c.args(dir);
    args.insert(args.end(), more.begin(), more.end());
    // COM1 maps to a real pseudo-terminal, so every refusal here is made with a usable port on
    // offer.
    const RunResult cli = RunCli(dir, args, {{"KESTRELWING_PORTS", "COM1=" + port.Path()}});

    EXPECT_EQ(cli.status, c.status) << cli.err;
    const std::string digest = Digest(dir, cli.out);
    // The text of a message of no port follows "message - " in the digest.
    EXPECT_THAT(digest, HasSubstr("message - " + c.firstMessage)) << digest;
    // An empty detail, as the usage cases have, is a substring of anything and so always passes.
    EXPECT_THAT(digest, HasSubstr(c.detail)) << digest;
    // The digest ends with a newline, so searching back from size() - 2 skips that one and finds
    // the newline before the last line. For "message - X|d\nend - - X False\n" the search lands on
    // the first newline, and last becomes "end - - X False\n". With a single line, rfind gives
    // npos, and npos + 1 is 0, so the whole digest is taken.
    const std::string last = digest.substr(digest.rfind('\n', digest.size() - 2) + 1);
    // "end - - " means both port and device are null; the result then repeats the first message's
    // text.
    EXPECT_THAT(last, ::testing::StartsWith("end - - " + c.firstMessage)) << digest;
    EXPECT_THAT(last, ::testing::EndsWith(" False\n")) << digest;
    // With no start event, no port was opened for sending.
    EXPECT_THAT(digest, Not(HasSubstr("start "))) << digest;
}

// more is taken by value so the braced list can be prepended in place; the binary goes first, as
// download expects.
std::vector<std::string> Game(const TempDir& dir, std::vector<std::string> more) {
    more.insert(more.begin(), dir / "game.bin");
    return more;
}

// Each case refuses before opening COM1. MissingBinary and MissingConfig name files never made.
// FolderBinary and the two /dev/null cases give the right names to the wrong kinds of file.
// EmptyBinaryWithConfig pairs a valid mapping with a 0-byte binary. NotAPort and OneDeviceTwice
// exit 2 with no detail. MatchNamesNone uses --all-ports with no -p, so the only port seen is the
// mapped pseudo-terminal under /dev/pts.
INSTANTIATE_TEST_SUITE_P(
    BeforeAnyPort, JsonRefusalTest,
    ::testing::Values(
        JsonRefusalCase{"MissingBinary",
                    [](const TempDir& d) {
                        return std::vector<std::string>{d / "gone.bin", "-p", "COM1"};
                    },
                    1, "The file could not be located.", "gone.bin: No such file or directory"},
        JsonRefusalCase{"MissingConfig",
                    [](const TempDir& d) {
                        return Game(d, {"-c", d / "gone.cfg", "-p", "COM1"});
                    },
                    1, "The file could not be located.", "gone.cfg: No such file or directory"},
        JsonRefusalCase{"FolderBinary",
                    [](const TempDir& d) {
                        fs::create_directory(d / "folder.bin");
                        return std::vector<std::string>{d / "folder.bin", "-p", "COM1"};
                    },
                    1, "The file could not be accessed.", "folder.bin: a folder, not a file"},
        JsonRefusalCase{"DevNullConfig",
                    [](const TempDir& d) {
                        return Game(d, {"-c", "/dev/null", "-p", "COM1"});
                    },
                    1, "The file could not be accessed.",
                    "/dev/null: a device, not a regular file"},
        JsonRefusalCase{"DevNullBinary",
                    [](const TempDir& d) {
                        // The link gives the device a name ending in .bin; the refusal still names
                        // the device the link points to.
                        fs::create_symlink("/dev/null", d / "null.bin");
                        return std::vector<std::string>{d / "null.bin", "-p", "COM1"};
                    },
                    1, "The file could not be accessed.",
                    "null.bin: a device, not a regular file"},
        JsonRefusalCase{"EmptyBinaryWithConfig",
                    [](const TempDir& d) {
                        WriteBytes(d / "empty.bin", {});
                        // A valid mapping makes sure it is the empty binary, not a missing or bad
                        // map, that is refused.
                        WriteText(d / "map.cfg", "[mapping]\n$0000 - $00FF = $5000\n");
                        return std::vector<std::string>{d / "empty.bin", "-c", d / "map.cfg",
                                                        "-p", "COM1"};
                    },
                    1, "The binary is empty!", "empty.bin: the file is empty (0 bytes)"},
        JsonRefusalCase{"NotAPort",
                    [](const TempDir& d) {
                        return Game(d, {"-p", "LPT1"});
                    },
                    2, "--port: LPT1 is neither COM1 to COM256 nor a device path", ""},
        JsonRefusalCase{"OneDeviceTwice",
                    [](const TempDir& d) {
                        // The expected text stops at "(" because the device shown after it is the
                        // pseudo-terminal's path, which differs from run to run.
                        return Game(d, {"-p", "COM1", "-p", "COM1"});
                    },
                    2, "--port: COM1 and COM1 are one device (", ""},
        JsonRefusalCase{"MatchNamesNone",
                    [](const TempDir& d) {
                        return Game(d, {"--all-ports", "--match", "0403:6001"});
                    },
                    1, "--match names none of the ports", "seen: /dev/pts/"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- a usage error: the JSON stream still ends with one end of no port ----

struct UsageCase {
    const char* name;
    std::vector<std::string> args;  // {bin} is the binary
    // Matched as a prefix only; an empty text accepts any result.
    const char* result;             // the end's result starts so
};

class JsonUsageTest : public ::testing::TestWithParam<UsageCase> {};

// Every usage error, the parser's as well as a port argument's, ends the
// stream one way: its message of no port, then one end of no port.
TEST_P(JsonUsageTest, WritesItsMessageAndOneEndThenExitsTwo) {
    TempDir dir;
    WriteBytes(dir / "game.bin", TestPattern(8192));
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args)
        args.push_back(arg == "{bin}" ? dir / "game.bin" : arg);

    // The empty value replaces whatever KESTRELWING_PORTS the test run inherited, so the machine's
    // own ports play no part.
    const RunResult cli = RunCli(dir, args, {{"KESTRELWING_PORTS", ""}});

    EXPECT_EQ(cli.status, 2) << cli.err;
    // ASSERT stops here because the splits below depend on there being exactly two lines.
    ASSERT_EQ(Occurrences(cli.out, "\n"), 2u) << cli.out;
    // The first line includes its newline, so the rest of the output is exactly the end line.
    const std::string message = cli.out.substr(0, cli.out.find('\n') + 1);
    const std::string end = cli.out.substr(message.size());
    // Checked as raw text, not through Digest, because here the order of members matters: event
    // first, then a null port, then the text.
    EXPECT_THAT(message, ::testing::StartsWith(std::string("{\"event\":\"message\",\"port\":null,"
                                                           "\"text\":\"") +
                                               GetParam().result))
        << cli.out;
    EXPECT_THAT(end, ::testing::StartsWith(std::string("{\"event\":\"end\",\"port\":null,"
                                                       "\"device\":null,\"result\":\"") +
                                           GetParam().result))
        << cli.out;
    EXPECT_THAT(end, HasSubstr("\"ok\":false")) << cli.out;
    // The JSON output goes to stdout; stderr still carries the message for people.
    EXPECT_NE(cli.err, "");  // the people's message stays
}

// The cases cover parser errors (an unknown option, an unknown command, a zero baud rate), missing
// or clashing options, and a bad --port. --json sits in different places, even before the binary.
// The misspelled command gives an empty prefix, since which text the parser writes for it is not
// pinned down.
INSTANTIATE_TEST_SUITE_P(
    Errors, JsonUsageTest,
    ::testing::Values(
        UsageCase{"NoPort", {"download", "{bin}", "--json"}, "--port or --all-ports is required"},
        UsageCase{"NotAPort", {"download", "{bin}", "-p", "LPT1", "--json"}, "--port: LPT1 is"},
        UsageCase{"BaudZero", {"download", "{bin}", "-p", "COM1", "--baud", "0", "--json"}, "--baud"},
        UsageCase{"MatchWithoutAllPorts",
                  {"download", "--json", "{bin}", "-p", "COM1", "--match", "0403:6001"},
                  "--match"},
        UsageCase{"EmptyMatch",
                  {"download", "{bin}", "--all-ports", "--match", "", "--json"},
                  "--match: an empty value names no adapter"},
        UsageCase{"UnknownOption", {"download", "{bin}", "-p", "COM1", "--json", "--bogus"},
                  "The following argument"},
        UsageCase{"UnknownCommand", {"downlaod", "{bin}", "--json"}, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the build's notes and warnings are messages of no port ----

TEST(JsonNotesTest, BuildNotesAndWarningsAreMessagesOfNoPort) {
    struct Case {
        std::size_t binarySize;
        std::string config;
        std::string text;
    };
    // Each case leads to a note or warning but still downloads: a binary larger than the worked
    // example's map, and a config that has only a comment.
    const Case cases[] = {
        {17000, kWorkedExample, "game.bin: warning: 8088 bytes zero-filled"},
        {8192, "; no map yet\n", "game.cfg: note: no segment in this file"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteBytes(dir / "game.bin", TestPattern(c.binarySize));
        WriteText(dir / "game.cfg", c.config);
        // The idle timeout lets the simulator end on its own after the download, so that Wait
        // below returns.
        Simulator sim(dir, {"--idle-timeout", "10"});
        const RunResult cli = RunCli(dir,
                                     {"download", dir / "game.bin", "-c",
                                      dir / "game.cfg", "-p", "COM1", "--json"},
                                     {{"KESTRELWING_PORTS", "COM1=" + sim.Device()}});
        EXPECT_EQ(cli.status, 0) << cli.err;
        const std::string digest = Digest(dir, cli.out);
        // The texts of build messages start with the full file path, and dir / "" gives the folder
        // with a trailing separator.
        EXPECT_THAT(digest, HasSubstr("message - " + dir / ""));
        EXPECT_THAT(digest, HasSubstr(c.text)) << digest;
        // Round 1, with a null port, ended well: the notes did not stop the download.
        EXPECT_THAT(digest, HasSubstr("round - 1 True")) << digest;
        EXPECT_THAT(cli.err, HasSubstr(c.text)) << "the people's view tells it too";
        // The verdict is shown only when the simulator exits non-zero.
        EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
    }
}

// ---- a cancel says what cancelled ----

TEST(JsonCancelTest, TheCancelsDetailNamesTheSignal) {
    TempDir dir;
    WriteBytes(dir / "game.bin", TestPattern(8192));
    // At 2400 baud the image takes 34 s: the signal comes in the middle.
    Simulator sim(dir, {"--line-rate", "2400", "--idle-timeout", "60"});
    // Started as a Child instead of through RunCli, so the test can signal it while it runs.
    Child cli({CliPath(), "download", dir / "game.bin", "-p", "COM1", "--baud", "2400",
               "--json"},
              dir / "cli.out", dir / "cli.err", {{"KESTRELWING_PORTS", "COM1=" + sim.Device()}});
    // Waits for the first progress object, so that SIGTERM comes after sending has begun and not
    // during the checks.
    WaitUntil([&] { return cli.Out().find("\"progress\"") != std::string::npos; },
              std::chrono::seconds(20));
    cli.Signal(SIGTERM);

    // Wait maps a death by signal to 128 + signal, so an exit with that code and a death by
    // SIGTERM both pass.
    EXPECT_EQ(cli.Wait(), 128 + SIGTERM) << cli.Err();
    const std::string digest = Digest(dir, cli.Out());
    // Port COM1 is named, and the signal is in the detail after the "|" that Digest puts between
    // text and detail.
    EXPECT_THAT(digest, HasSubstr("message COM1 Download cancelled!|interrupted by SIGTERM\n"));
    EXPECT_THAT(digest, HasSubstr("end COM1 " + sim.Device() + " Download cancelled! False\n"));
    EXPECT_THAT(digest, HasSubstr("round - 1 False\n"));
    // For people, the detail goes on its own indented line below the result.
    EXPECT_THAT(cli.Err(), HasSubstr("Download cancelled!\n  interrupted by SIGTERM\n"));
    // The simulator still waits for the rest of the image, so it is stopped, and its status is not
    // checked.
    sim.Stop();
    sim.Wait();
}

// ---- on one terminal the people's view never draws over the JSON lines ----

TEST(JsonOnTerminalTest, ThePeoplesViewNeverDrawsOverTheJsonLines) {
    TempDir dir;
    WriteBytes(dir / "game.bin", TestPattern(16384));
    // One simulator serves two pseudo-terminals, so that two ports draw progress at the same time.
    Simulator sim(dir, {"--idle-timeout", "10"}, "sim", 2);
    const TerminalRun run = RunCliOnTerminal(
        dir, {"download", dir / "game.bin", "-p", "COM1", "-p", "COM2", "--json"},
        {{"KESTRELWING_PORTS", "COM1=" + sim.Devices()[0] + ";COM2=" + sim.Devices()[1]}}, 80,
        true);

    EXPECT_EQ(run.status, 0) << run.terminal;
    // Matches a CSI with an optional count ending in A (cursor up), F (previous line) or J (erase
    // display); any of these could draw over lines already written.
    EXPECT_FALSE(std::regex_search(run.terminal, std::regex("\033\\[[0-9]*[AFJ]")))
        << "the cursor went back over lines: " << run.terminal;
    std::size_t objects = 0;
    for (const std::string& line : DrawnStretches(run.terminal)) {
        // rfind with position 0 matches only at the start, so this is a starts-with test.
        if (line.rfind("{\"event\"", 0) != 0) continue;
        ++objects;
        // A line that does not end at its closing brace had something else drawn after it.
        EXPECT_EQ(line.back(), '}') << line;
    }
    EXPECT_GE(objects, 8u) << run.terminal;  // start, progress, end of each port, and round
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
}

}  // namespace
}  // namespace kw::test
