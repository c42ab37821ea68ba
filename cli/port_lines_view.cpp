/*
 * Shows the progress of a set of ports on stderr. In lines mode it prints plain lines; in bar mode
 * it keeps a block of rows that it redraws in place. In any other mode it shows only messages and
 * results. Listed opens a round with a waiting row per port, and Started, Progressed and Ended
 * update a row by its index. Finished closes the round with a result table or, with watch, a
 * single line. In bar mode, messages wait in m_pending until Redraw erases the rows drawn before,
 * prints the messages, and draws again the rows that fit, fitted to the width by RowHeads and
 * RowText.
 */
#include "views.h"

#include <algorithm>
#include <tuple>

#include "image/count_text.h"
#include "platform/terminal.h"

namespace kw::cli {

namespace {

constexpr std::size_t kBarWidth = 20;  // cells
constexpr std::size_t kPortColumn = 6;
constexpr std::size_t kDeviceColumn = 16;
constexpr double kKiB = 1024.0;
// Progress redraws the bars at most once each 100 ms; a finished send redraws at once.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

std::string Format(const char* format, auto... args) {
    // snprintf cuts longer output to 511 characters and always ends the buffer with a terminator.
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

PortLinesView::PortLinesView(ViewMode mode, bool watch, std::FILE* tableOut)
    : m_mode(mode), m_watch(watch), m_tableOut(tableOut) {}

void PortLinesView::Listed(const std::vector<std::string>& ports) {
    // From here until Finished, a message in bar mode goes above the rows instead of straight out.
    m_roundRunning = true;
    // Rows are replaced each round, and the row indices passed later are positions in this list.
    m_rows.clear();
    for (const std::string& port : ports) {
        Row row;
        row.port = port;
        row.state = "waiting";
        m_rows.push_back(std::move(row));
    }
}

std::string PortLinesView::Prefix(int row) const {
    // A row outside the list, such as -1 for a message before any port, gets the bare program
    // prefix.
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size()) return "kestrelwing-cli: ";
    return "kestrelwing-cli: " + Printable(m_rows[static_cast<std::size_t>(row)].port) + ": ";
}

void PortLinesView::Started(int row, const std::string&, const std::string& device,
                            std::uint32_t bytes, int rate) {
    // The row is indexed without a check, so it must come from the ports last Listed.
    Row& r = m_rows[static_cast<std::size_t>(row)];
    r.device = device;
    r.state = "sending";
    r.sent = 0;
    r.total = bytes;
    r.rate = 0;
    // Resetting lastDecile lets lines mode print its steps again on a second send to the row.
    r.lastDecile = 0;
    r.meter.Start();
    if (m_mode == ViewMode::kLines) {
        std::fprintf(m_out, "%ssending %s to %s at %d baud\n", Prefix(row).c_str(),
                     CountText(bytes, "byte").c_str(), Printable(device).c_str(), rate);
        std::fflush(m_out);
    } else if (m_mode == ViewMode::kBar) {
        Redraw();
    }
}

void PortLinesView::Progressed(int row, std::uint32_t sent, std::uint32_t total) {
    Row& r = m_rows[static_cast<std::size_t>(row)];
    r.sent = sent;
    r.total = total;
    r.rate = r.meter.Rate(sent);
    if (m_mode == ViewMode::kLines) {
        // A line is printed once per new tens digit of the percent. At 37% after 20%, lastDecile
        // goes from 2 to 3 and a line prints; 38% then prints nothing. 0% never prints.
        const int percent = TransferPercent(sent, total);
        if (percent / 10 <= r.lastDecile) return;
        r.lastDecile = percent / 10;
        std::fprintf(m_out, "%s%3d%% (%.1f of %.1f KiB, %.1f KiB/s)\n", Prefix(row).c_str(),
                     percent, sent / kKiB, total / kKiB, r.rate / kKiB);
        std::fflush(m_out);
    } else if (m_mode == ViewMode::kBar &&
               (sent == total || Clock::now() - m_lastDraw >= kRedrawEvery)) {
        Redraw();
    }
}

void PortLinesView::Message(int row, const std::string& text, const std::string& detail) {
    std::string lines = Prefix(row) + Printable(text) + "\n";
    if (!detail.empty()) lines += "  " + Printable(detail) + "\n";
    // While a round's rows stand on the terminal, a message is queued for Redraw to print above
    // them, so no message lands among the rows.
    if (m_mode == ViewMode::kBar && m_roundRunning) {
        m_pending.push_back(lines);
        Redraw();
        return;
    }
    std::fputs(lines.c_str(), m_out);
    std::fflush(m_out);
}

void PortLinesView::Ended(int row, const PortResult& result) {
    if (row < 0) return;  // before any port: its messages said it all
    Row& r = m_rows[static_cast<std::size_t>(row)];
    r.device = result.device;
    // The result text replaces the state, so a failure ranks among the failed rows.
    r.state = result.result;
    if (m_mode == ViewMode::kBar) Redraw();
}

namespace {

// The narrowest the names of a row get while anything else could go first.
constexpr std::size_t kShortestNames = 12;  // columns
// A percent and the space before it: what a row shows at the least.
constexpr std::size_t kShortestTail = 5;  // columns
// The widest tail of a sending row: "100%  9999.9 KiB/s  9:59:59 left".
constexpr std::size_t kWidestTail = 32;  // columns
// The port, device and result cells of the table together at the least.
constexpr std::size_t kNarrowestCells = 14;  // columns

// Sending rows are shown first, then failed ones, then waiting, then done.
int Rank(const std::string& state) {
    if (state == "sending") return 0;
    if (state == "waiting") return 2;
    if (state == "ok") return 3;
    // Any other state is a first message, that is, a failure.
    return 1;
}

// `columns` shared by two cells a space apart: the second gets what it
// needs as far as the first keeps half.
std::pair<std::size_t, std::size_t> Split(std::size_t first, std::size_t second,
                                          std::size_t columns) {
    // Widths come back unchanged when both fit, or when there is under two columns to share.
    if (first + 1 + second <= columns || columns < 2) return {first, second};
    const std::size_t room = columns - 1;
    // For example, first 10, second 30 and 25 columns give a room of 24. The first keeps min(10,
    // 12) = 10 and the second gets min(30, 14) = 14. A first of 20 would be cut to 12.
    const std::size_t secondCells = std::min(second, room - std::min(first, room / 2));
    return {room - secondCells, secondCells};
}

}  // namespace

PortLinesView::Heads PortLinesView::RowHeads(std::size_t columns) const {
    // A port named by its path shows it once, as does one not started yet
    // (no device known); others show port and device.
    const auto alone = [](const Row& r) { return r.device.empty() || r.device == r.port; };
    std::vector<std::string> ports, devices, paths;
    // Names narrower than the columns still get 6 for the port and 16 for the device, 23 with the
    // space.
    std::size_t portWidth = 0, deviceWidth = 0, width = kPortColumn + 1 + kDeviceColumn;
    for (const Row& r : m_rows) {
        if (alone(r)) {
            paths.push_back(Printable(r.port));
            width = std::max(width, DisplayWidth(paths.back()));
            continue;
        }
        ports.push_back(Printable(r.port));
        devices.push_back(Printable(r.device));
        portWidth = std::max({portWidth, DisplayWidth(ports.back()), kPortColumn});
        deviceWidth = std::max({deviceWidth, DisplayWidth(devices.back()), kDeviceColumn});
    }
    if (!ports.empty()) width = std::max(width, portWidth + 1 + deviceWidth);
    const std::size_t room = columns > 1 ? columns - 1 : 0;
    // Names take the least of three widths: what they need, the room less 5 so that a percent
    // still shows, and the room less 33 for the widest tail, never below 12. At 80 columns with a
    // need of 23: room 79, most 74, spare 46, giving 23. At 40 columns: spare 6 is raised to 12,
    // giving 12.
    const std::size_t most = room > kShortestTail ? room - kShortestTail : 0;
    const std::size_t spare = room > kWidestTail + 1 ? room - kWidestTail - 1 : 0;
    Heads heads;
    heads.columns = std::min({width, most, std::max(spare, kShortestNames)});
    const auto [portColumns, deviceColumns] = Split(portWidth, deviceWidth, heads.columns);
    // The cut names are handed out in row order by the counters below, which rely on both loops
    // sorting rows into alone and paired the same way.
    const std::vector<std::string> portCuts = DistinctCuts(ports, portColumns);
    const std::vector<std::string> deviceCuts = DistinctCuts(devices, deviceColumns);
    const std::vector<std::string> pathCuts = DistinctCuts(paths, heads.columns);
    std::size_t pair = 0, path = 0;
    for (const Row& r : m_rows) {
        if (alone(r)) {
            heads.text.push_back(PadWidth(pathCuts[path++], heads.columns));
            continue;
        }
        heads.text.push_back(PadWidth(
            PadWidth(portCuts[pair], portColumns) + " " + deviceCuts[pair], heads.columns));
        ++pair;
    }
    return heads;
}

std::string PortLinesView::RowText(const Row& r, const std::string& head,
                                   std::size_t columns) const {
    const std::size_t room = columns > 1 ? columns - 1 : 0;
    // left is what the line keeps after the head and a space, or 0 when the head takes it all.
    const std::size_t left = room > DisplayWidth(head) + 1 ? room - DisplayWidth(head) - 1 : 0;
    if (r.state != "sending")
        return ProgressLine(head + " " + CutMiddle(Printable(r.state), left, left), 0, 0, 0, "",
                            columns);
    const std::string tail =
        FitFields({Format("%3d%%", TransferPercent(r.sent, r.total)),
                   Format("%6.1f KiB/s", r.rate / kKiB), TimeLeftText(r.total - r.sent, r.rate)},
                  left);
    return ProgressLine(head + " ", r.sent, r.total, kBarWidth, tail, columns);
}

std::string PortLinesView::MoreRowsText(const std::vector<std::size_t>& shown,
                                        std::size_t columns) const {
    std::vector<std::string> states;
    std::vector<int> counts;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // shown must be sorted for binary_search, and each row not in it is counted by its state.
        if (std::binary_search(shown.begin(), shown.end(), i)) continue;
        // States are listed in the order they first appear, with all failures grouped: two hidden
        // failures and one waiting row give "+3 more: 2 failed, 1 waiting".
        const std::string state = Rank(m_rows[i].state) == 1 ? "failed" : m_rows[i].state;
        const auto at = std::find(states.begin(), states.end(), state);
        if (at == states.end()) {
            states.push_back(state);
            counts.push_back(1);
        } else {
            ++counts[static_cast<std::size_t>(at - states.begin())];
        }
    }
    std::string text = Format("+%zu more:", m_rows.size() - shown.size());
    for (std::size_t i = 0; i < states.size(); ++i)
        text += Format("%s %d %s", i ? "," : "", counts[i], states[i].c_str());
    return FitWidth(text, columns > 1 ? columns - 1 : 0);
}

void PortLinesView::Erase() {
    // Deleting the lines rather than clearing to the end of the screen: some
    // terminals keep a screen cleared from its top corner in the scrollback.
    if (m_drawn > 0) std::fprintf(m_out, "\033[%dA\r\033[%dM", m_drawn, m_drawn);
    m_drawn = 0;
}

void PortLinesView::Redraw() {
    Erase();
    // Queued messages are printed where the old rows stood, so they stay above the new ones.
    for (const std::string& lines : m_pending) std::fputs(lines.c_str(), m_out);
    m_pending.clear();
    const auto columns = static_cast<std::size_t>(TerminalColumns(m_out));
    // The rows and the line the cursor rests on below them.
    const auto rows = static_cast<std::size_t>(std::max(TerminalRows(m_out) - 1, 1));
    std::vector<int> rank;
    for (const Row& r : m_rows) rank.push_back(Rank(r.state));
    const std::vector<std::size_t> shown = RowsThatFit(rank, rows);
    const Heads heads = RowHeads(columns);
    for (const std::size_t i : shown)
        std::fprintf(m_out, "%s\033[K\n", RowText(m_rows[i], heads.text[i], columns).c_str());
    m_drawn = static_cast<int>(shown.size());
    if (shown.size() < m_rows.size()) {
        std::fprintf(m_out, "%s\033[K\n", MoreRowsText(shown, columns).c_str());
        ++m_drawn;
    }
    std::fflush(m_out);
    m_lastDraw = Clock::now();
}

void PortLinesView::Finished(int round, const std::vector<PortResult>& results) {
    m_roundRunning = false;
    if (m_mode == ViewMode::kBar) {
        if (m_watch)
            Erase();  // a watch keeps one line a round
        else
            Redraw();
        // The last rows stay on the screen, and nothing later erases them.
        m_drawn = 0;
    }
    if (m_watch) {
        std::string text;
        // ok starts false with no results and turns false on any failed port; seconds is the
        // longest time of any port.
        bool ok = !results.empty();
        double seconds = 0;
        for (const PortResult& r : results) {
            seconds = std::max(seconds, r.seconds);
            if (r.ok) continue;
            ok = false;
            text += (text.empty() ? "" : "; ") + Printable(r.port) + " " + Printable(r.result);
        }
        if (results.empty()) text = "no port";
        if (ok) {
            // A good round reports the byte count of the first port only.
            text = CountText(results.front().bytes, "byte") + " to";
            for (const PortResult& r : results) text.append(" ").append(Printable(r.port));
            text += Format(" in %.2f s", seconds);
        }
        std::fprintf(m_out, "kestrelwing-cli: %s round %d %s: %s\n", TimeOfDay().c_str(), round,
                     ok ? "ok" : "failed", text.c_str());
        std::fflush(m_out);
        // The rows go back to waiting for the next round of the watch.
        for (Row& r : m_rows) r.state = "waiting";
        return;
    }
    // Without watch, the table is printed only when a stream was given for it.
    if (m_tableOut != nullptr) PrintTable(results);
}

void PortLinesView::PrintTable(const std::vector<PortResult>& results) const {
    std::vector<std::string> ports, devices, outcomes, bytes, seconds;
    // The widths start at the lengths of the header words, so a header never outgrows its column.
    std::size_t portWidth = 4, deviceWidth = 6, resultWidth = 6, bytesWidth = 5, secondsWidth = 7;
    for (const PortResult& r : results) {
        ports.push_back(Printable(r.port));
        devices.push_back(r.device.empty() ? "-" : Printable(r.device));
        outcomes.push_back(Printable(r.result));
        bytes.push_back(std::to_string(r.bytes));
        seconds.push_back(Format("%.2f", r.seconds));
        portWidth = std::max(portWidth, DisplayWidth(ports.back()));
        deviceWidth = std::max(deviceWidth, DisplayWidth(devices.back()));
        resultWidth = std::max(resultWidth, DisplayWidth(outcomes.back()));
        bytesWidth = std::max(bytesWidth, bytes.back().size());
        secondsWidth = std::max(secondsWidth, seconds.back().size());
    }
    if (IsTerminal(m_tableOut)) {
        // The numbers keep their width; the names and the result share the
        // rest, down to a narrowest that still tells something.
        const auto columns = static_cast<std::size_t>(TerminalColumns(m_tableOut));
        const std::size_t room = columns > 1 ? columns - 1 : 0;
        // The two number columns plus four gaps of two spaces between the five columns.
        const std::size_t fixed = bytesWidth + secondsWidth + 4 * 2;
        // The three text cells share the rest, with at least 14 columns even where that overflows
        // the terminal.
        const std::size_t cells = std::max(room > fixed ? room - fixed : 0, kNarrowestCells);
        std::size_t names = portWidth + deviceWidth;
        // Split counts the space between its two cells, hence the +1. The names are split against
        // the result first, then the port against the device. At 80 columns with numbers 8 and 7
        // wide, fixed is 23 and the cells get 56.
        std::tie(names, resultWidth) = Split(names, resultWidth, cells + 1);
        std::tie(portWidth, deviceWidth) = Split(portWidth, deviceWidth, names + 1);
        ports = DistinctCuts(ports, portWidth);
        devices = DistinctCuts(devices, deviceWidth);
        for (std::string& outcome : outcomes)
            outcome = CutMiddle(outcome, resultWidth, resultWidth);
    } else {
        // Off a terminal the number columns take fixed widths and nothing is cut.
        bytesWidth = 8;
        secondsWidth = 7;
    }
    const auto line = [&](const std::string& port, const std::string& device,
                          const std::string& result, const std::string& count,
                          const std::string& time) {
        std::fprintf(m_tableOut, "%s  %s  %s  %*s  %*s\n", PadWidth(port, portWidth).c_str(),
                     PadWidth(device, deviceWidth).c_str(), PadWidth(result, resultWidth).c_str(),
                     static_cast<int>(bytesWidth), count.c_str(), static_cast<int>(secondsWidth),
                     time.c_str());
    };
    line("port", "device", "result", "bytes", "seconds");
    for (std::size_t i = 0; i < results.size(); ++i)
        line(ports[i], devices[i], outcomes[i], bytes[i], seconds[i]);
    std::fflush(m_tableOut);
}

}  // namespace kw::cli
