// The people's views of a download: one rule for the percentages in every
// view; device names escaped in the lines, the table and the watch lines;
// columns aligned in display width; progress lines fitted to the terminal.
#include <gmock/gmock.h>

#include <regex>
#include <set>

#include "e2e_support.h"
#include "terminal_run.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;

// Columns of `text` for the names these tests use: CJK ideographs two, any
// other character one.
std::size_t Columns(const std::string& text) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the character; only three-byte characters are decoded,
        // which covers the ideographs counted wide here.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        unsigned code = lead;
        // For 端 (e7 ab af) the bits give 0x7AEF, inside the range, so two columns; a three-byte
        // lead too near the end keeps the lead byte as its code and counts one.
        if (length == 3 && i + 2 < text.size())
            code = ((lead & 0x0Fu) << 12) |
                   ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                   (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
        columns += code >= 0x4E00 && code <= 0x9FFF ? 2 : 1;
        i += length;
    }
    return columns;
}

class ViewTest : public ::testing::Test {
  protected:
    // An 8192-byte binary: an image of 8249 bytes, sent in 9 chunks.
    fs::path Binary() {
        const fs::path binary = dir / "game.bin";
        WriteBytes(binary, TestPattern(8192));
        return binary;
    }
    // Each test gets a directory of its own for the binary, the simulator, the links and the
    // output files.
    TempDir dir;
};

// ---- one percentage for one count of bytes, whichever view shows it ----

struct PercentCase {
    const char* name;
    // Simulated ports, each reached as COMn through KESTRELWING_PORTS.
    std::size_t ports;
    // Passes --json; the reports are then read from standard output instead of standard error.
    bool json;
    // Runs on a 120-column pseudo-terminal and reads everything drawn there.
    bool terminal;
};

class PercentTest : public ViewTest, public ::testing::WithParamInterface<PercentCase> {};

TEST_P(PercentTest, EveryPercentShownIsTheBytesSentOfTheImage) {
    const PercentCase& c = GetParam();
    Simulator sim(dir, {"--idle-timeout", "10"}, "sim", c.ports);
    std::vector<std::string> args{"download", Binary().string()};
    std::string map;
    for (std::size_t i = 0; i < c.ports; ++i) {
        const std::string com = "COM" + std::to_string(i + 1);
        args.insert(args.end(), {"-p", com});
        // Entries such as COM1=<device> joined by ';', none before the first.
        map += (map.empty() ? "" : ";") + com + "=" + sim.Devices()[i];
    }
    if (c.json) args.push_back("--json");
    std::string shown;
    if (c.terminal) {
        const TerminalRun run = RunCliOnTerminal(dir, args, {{"KESTRELWING_PORTS", map}}, 120);
        EXPECT_EQ(run.status, 0) << run.terminal;
        shown = run.terminal;
    } else {
        const RunResult run = RunCli(dir, args, {{"KESTRELWING_PORTS", map}});
        EXPECT_EQ(run.status, 0) << run.err;
        shown = c.json ? run.out : run.err;
    }

    constexpr std::uint64_t kImage = 8249;
    std::set<int> honest;
    // The percentages a chunk boundary can give, floored: 0, 12 (1024*100/8249 = 12.4), 24, 37,
    // 49, 62, 74, 86, 99 (8192 of 8249), then 100 once sent reaches 9216 and is held to 8249.
    for (std::uint64_t sent = 0;; sent += 1024) {
        honest.insert(static_cast<int>(std::min(sent, kImage) * 100 / kImage));
        if (sent >= kImage) break;
    }
    // In plain text any number before a percent sign counts, wherever it appears.
    const std::regex percent(c.json ? "\"percent\":([0-9]+)" : "([0-9]+)%");
    std::set<int> seen;
    for (auto it = std::sregex_iterator(shown.begin(), shown.end(), percent);
         it != std::sregex_iterator(); ++it)
        seen.insert(std::stoi((*it)[1]));
    EXPECT_TRUE(seen.count(100)) << shown;
    // 100 must appear, and every other figure must be one of the boundaries, so a rounded 50 or a
    // figure between chunks fails.
    for (const int p : seen) EXPECT_TRUE(honest.count(p)) << p << "% in\n" << shown;
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
}

INSTANTIATE_TEST_SUITE_P(Views, PercentTest,
                         ::testing::Values(PercentCase{"PlainLines", 1, false, false},
                                           PercentCase{"PlainLinesOfASet", 2, false, false},
                                           PercentCase{"Json", 1, true, false},
                                           PercentCase{"Bar", 1, false, true},
                                           PercentCase{"BarsOfASet", 2, false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- a device name with an escape character is shown escaped everywhere ----

TEST_F(ViewTest, ADeviceNameIsShownEscapedInTheLinesTheTableAndTheWatchLines) {
    const fs::path binary = Binary();
    // With --repeat the simulator takes more than one image on a port, here one from the set run
    // and one from the watch on the first device.
    Simulator sim(dir, {"--repeat", "--idle-timeout", "10"}, "sim", 2);
    const std::string evil = dir / "tty\x1b[31mRED";
    fs::create_symlink(sim.Devices()[0], evil);
    // The escape byte must appear written out as the four characters \x1B, the rest of the name
    // unchanged.
    const std::string shown = dir / "tty\\x1B[31mRED";
    const std::map<std::string, std::string> env{{"KESTRELWING_PORTS", "COM2=" + sim.Devices()[1]}};

    const RunResult set = RunCli(dir, {"download", binary.string(), "-p", evil, "-p", "COM2"}, env);
    EXPECT_EQ(set.status, 0) << set.err;
    Child watch({CliPath(), "download", binary.string(), "-p", evil, "--watch"}, dir / "watch.out",
                dir / "watch.err", env);
    // Once round 1 is on standard error the first image is in; SIGINT then ends the watch,
    // expected to exit with 128 plus the signal.
    ErrShows(watch, " round 1 ");
    watch.Signal(SIGINT);
    EXPECT_EQ(watch.Wait(), 128 + SIGINT) << watch.Err();

    const std::pair<const char*, std::string> views[] = {
        {"lines", set.err}, {"table", set.out}, {"watch lines", watch.Err()}};
    for (const auto& [view, text] : views) {
        // No raw escape byte may reach any view, neither the lines, the table nor the watch lines.
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << view << ": " << text;
        EXPECT_THAT(text, HasSubstr(shown)) << view;
    }
    EXPECT_THAT(watch.Err(), HasSubstr(" round 1 ok: 8249 bytes to " + shown + " in "));
    // Stopped rather than left to its 10 s idle timeout; its status is not checked here.
    sim.Stop();
    sim.Wait();
}

// ---- the table's columns line up in display width ----

TEST_F(ViewTest, TheTablesColumnsLineUpWithNamesThatAreNotAscii) {
    const fs::path binary = Binary();
    Simulator sim(dir, {"--idle-timeout", "10"}, "sim", 3);
    // These take 9, 7 and 8 columns but 9, 9 and 10 bytes, so padding by bytes would misalign the
    // columns.
    const std::string names[] = {"tty-plain", "tty-\xc3\xa9t\xc3\xa9",  // tty-été
                                 "tty-\xe7\xab\xaf\xe5\x8f\xa3"};       // tty-端口
    std::vector<std::string> args{"download", binary.string()};
    for (std::size_t i = 0; i < 3; ++i) {
        fs::create_symlink(sim.Devices()[i], dir / names[i]);
        args.insert(args.end(), {"-p", dir / names[i]});
    }

    const RunResult cli = RunCli(dir, args, {{"KESTRELWING_PORTS", ""}});

    EXPECT_EQ(cli.status, 0) << cli.err;
    std::set<std::size_t> resultColumns;
    std::istringstream lines(cli.out);
    for (std::string line; std::getline(lines, line);) {
        // The head line starts with "port" and marks the result column with "  result"; each
        // port's row marks it with "  ok ".
        const auto at = line.find(line.rfind("port", 0) == 0 ? "  result" : "  ok ");
        ASSERT_NE(at, std::string::npos) << line;
        resultColumns.insert(Columns(line.substr(0, at)));
    }
    // One width for every prefix means the column starts at the same display column on every line.
    EXPECT_EQ(resultColumns.size(), 1u) << cli.out;
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
}

// ---- on a narrow terminal no progress line wraps ----

class NarrowTerminalTest : public ViewTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(NarrowTerminalTest, NoLineIsWiderThanTheTerminal) {
    const std::size_t ports = GetParam();
    constexpr unsigned short kColumns = 50;
    Simulator sim(dir, {"--idle-timeout", "10"}, "sim", ports);
    std::vector<std::string> args{"download", Binary().string()};
    for (std::size_t i = 0; i < ports; ++i) {
        // A name as long as the stable names of USB adapters.
        const fs::path link = dir / ("usb-FTDI_FT232R_USB_UART_A50285BI-if0" + std::to_string(i));
        fs::create_symlink(sim.Devices()[i], link);
        args.insert(args.end(), {"-p", link.string()});
    }

    const TerminalRun run = RunCliOnTerminal(dir, args, {{"KESTRELWING_PORTS", ""}}, kColumns);

    EXPECT_EQ(run.status, 0) << run.terminal;
    // Standard error shows the progress alone (the result goes to standard
    // output): every line of it must fit.
    std::size_t bars = 0;
    for (const std::string& stretch : DrawnStretches(run.terminal)) {
        if (stretch.find("% ") != std::string::npos) ++bars;
        // Each stretch must leave the last column free, 49 columns at most.
        EXPECT_LT(Columns(stretch), kColumns) << stretch;
    }
    // At least one stretch with a percentage shows progress was drawn, so the width checks did not
    // pass on nothing.
    EXPECT_GT(bars, 0u) << run.terminal;
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
}

INSTANTIATE_TEST_SUITE_P(Ports, NarrowTerminalTest, ::testing::Values(1, 2),
                         [](const auto& p) { return p.param == 1 ? "OnePort" : "TwoPorts"; });

}  // namespace
}  // namespace kw::test
