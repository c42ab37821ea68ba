// The command line in a terminal 40 columns wide and 10 rows high, as tmux
// shows it: no line wraps, names are cut so that no two ports read alike,
// and the rows redrawn in place never push anything into the scrollback.
#include <gmock/gmock.h>

#include <set>

#include "e2e_support.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;

constexpr int kColumns = 40;
constexpr int kRows = 10;

// Characters of UTF-8 `text`: the columns of the names these tests use.
std::size_t Columns(const std::string& text) {
    std::size_t columns = 0;
    for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return columns;
}

// A tmux server of its own running one command in a pane kColumns x kRows.
class TmuxPane {
  public:
    TmuxPane(const TempDir& dir, const std::string& command) : m_dir(dir) {
        // A script, so that the names need no quoting on tmux's command line.
        WriteText(dir / "pane.sh", "export LANG=C.UTF-8 KESTRELWING_PORTS=\n" + command +
                                       "\necho \"exit $?\"\nexec sleep 600\n");
        Tmux({"new-session", "-d", "-x", std::to_string(kColumns), "-y", std::to_string(kRows),
              "sh " + dir / "pane.sh"});
    }
    ~TmuxPane() { Tmux({"kill-server"}); }

    // Every line the pane holds, the scrollback first, wrapped lines joined;
    // after the command ended or 60 s.
    std::vector<std::string> Lines() {
        std::string shown;
        WaitUntil(
            [&] {
                shown = Tmux({"capture-pane", "-p", "-J", "-S", "-", "-E", "-"});
                return shown.find("exit ") != std::string::npos;
            },
            kProcessLimit, std::chrono::milliseconds(100));
        std::vector<std::string> lines;
        std::istringstream in(shown);
        for (std::string line; std::getline(in, line);)
            if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
        return lines;
    }

  private:
    std::string Tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {"tmux", "-L", m_socket, "-f", "/dev/null"});
        Child tmux(args, m_dir / "tmux.out", m_dir / "tmux.err");
        tmux.Wait();
        return tmux.Out();
    }

    const TempDir& m_dir;
    std::string m_socket = "kw-terminal-fit-" + std::to_string(getpid());
};

TEST(TerminalFit, TwelvePortsFitFortyColumnsAndTenRows) {
    TempDir dir;
    const fs::path binary = dir / "game.bin";
    WriteBytes(binary, TestPattern(8192));
    // Slow enough for dozens of redraws.
    Simulator sim(dir, {"--line-rate", "57600", "--idle-timeout", "20"}, "sim", 12);
    // Names alike but for their end, longer than the room they get.
    fs::create_directory(dir / "pts");
    std::string command = CliPath() + " download " + binary.string();
    for (std::size_t i = 0; i < sim.Devices().size(); ++i) {
        const fs::path link = fs::path(dir / "pts") / std::to_string(10 + i);
        fs::create_symlink(sim.Devices()[i], link);
        command += " -p " + link.string();
    }

    TmuxPane pane(dir, command);
    const std::vector<std::string> lines = pane.Lines();

    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    ASSERT_THAT(all, HasSubstr("exit 0"));
    for (const std::string& line : lines) EXPECT_LT(Columns(line), kColumns) << line;
    // The rows as last drawn (one row a screen less, one of them the rest),
    // the table's head and twelve ports, the exit: a redraw that scrolled
    // would leave hundreds.
    EXPECT_LE(lines.size(), (kRows - 1) + 1 + 12 + 1u) << all;
    const auto head = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("port ", 0) == 0;
    });
    ASSERT_NE(head, lines.end()) << all;
    const std::vector<std::string> rows(lines.begin(), head);
    const std::vector<std::string> table(head + 1, lines.end() - 1);
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kRows - 1)) << all;
    EXPECT_THAT(rows.back(), HasSubstr("+4 more: 4 ok")) << all;
    EXPECT_EQ(table.size(), 12u) << all;
    // Cut in the middle, each name keeps the end that tells it apart.
    EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), rows.size()) << all;
    EXPECT_EQ(std::set<std::string>(table.begin(), table.end()).size(), table.size()) << all;
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_THAT(table[i], HasSubstr("ts/" + std::to_string(10 + i) + " ")) << all;
        EXPECT_THAT(table[i], HasSubstr(" ok ")) << all;
        EXPECT_THAT(table[i], HasSubstr(" 8249 ")) << all;
    }
    EXPECT_EQ(sim.Wait(), 0) << sim.Verdict();
}

TEST(TerminalFit, PortsFitFortyColumns) {
    TempDir dir;
    PseudoTerminal free;
    const fs::path link = dir / "usb-Kestrelwing_Loader_A50285BI-if00-port0";
    fs::create_symlink(free.Path(), link);

    TmuxPane pane(dir, "export KESTRELWING_PORTS='COM1=" + link.string() +
                           ";COM2=" + dir / "ttyUSB9" + "'\n" + CliPath() + " ports");
    const std::vector<std::string> lines = pane.Lines();

    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    ASSERT_THAT(all, HasSubstr("exit 0"));
    for (const std::string& line : lines) {
        // The variable's note is a sentence, left whole to wrap.
        if (line.rfind("(the ports are those of", 0) == 0) continue;
        EXPECT_LT(Columns(line), kColumns) << line;
    }
    EXPECT_THAT(lines.at(0), ::testing::MatchesRegex("COM1 .*-port0 +free")) << all;
    EXPECT_THAT(lines.at(2), ::testing::MatchesRegex("COM2 .*/ttyUSB9 +absent")) << all;
}

}  // namespace
}  // namespace kw::test
