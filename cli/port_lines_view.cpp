#include "views.h"

#include <algorithm>

#include "image/count_text.h"
#include "platform/terminal.h"

namespace kw::cli {

namespace {

constexpr std::size_t kBarWidth = 20;  // cells
constexpr std::size_t kPortColumn = 6;
constexpr std::size_t kDeviceColumn = 16;
constexpr double kKiB = 1024.0;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

std::string Format(const char* format, auto... args) {
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

PortLinesView::PortLinesView(ViewMode mode, bool watch, std::FILE* tableOut)
    : m_mode(mode), m_watch(watch), m_tableOut(tableOut) {}

void PortLinesView::Listed(const std::vector<std::string>& ports) {
    m_roundRunning = true;
    m_rows.clear();
    for (const std::string& port : ports) {
        Row row;
        row.port = port;
        row.state = "waiting";
        m_rows.push_back(std::move(row));
    }
}

std::string PortLinesView::Prefix(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size()) return "kestrelwing-cli: ";
    return "kestrelwing-cli: " + Printable(m_rows[static_cast<std::size_t>(row)].port) + ": ";
}

void PortLinesView::Started(int row, const std::string&, const std::string& device,
                            std::uint32_t bytes, int rate) {
    Row& r = m_rows[static_cast<std::size_t>(row)];
    r.device = device;
    r.state = "sending";
    r.sent = 0;
    r.total = bytes;
    r.rate = 0;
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
    r.state = result.result;
    if (m_mode == ViewMode::kBar) Redraw();
}

std::string PortLinesView::RowText(const Row& r, std::size_t columns) const {
    // A port named by its path shows it once.
    const std::string head =
        r.device == r.port ? PadWidth(Printable(r.port), kPortColumn + 1 + kDeviceColumn) + " "
                           : PadWidth(Printable(r.port), kPortColumn) + " " +
                                 PadWidth(Printable(r.device), kDeviceColumn) + " ";
    if (r.state != "sending") return ProgressLine(head + Printable(r.state), 0, 0, 0, "", columns);
    const std::string tail = Format("%3d%%  %6.1f KiB/s  %s", TransferPercent(r.sent, r.total),
                                    r.rate / kKiB, TimeLeftText(r.total - r.sent, r.rate).c_str());
    return ProgressLine(head, r.sent, r.total, kBarWidth, tail, columns);
}

void PortLinesView::Erase() {
    if (m_drawn > 0) std::fprintf(m_out, "\033[%dA\r\033[J", m_drawn);
    m_drawn = 0;
}

void PortLinesView::Redraw() {
    Erase();
    for (const std::string& lines : m_pending) std::fputs(lines.c_str(), m_out);
    m_pending.clear();
    const auto columns = static_cast<std::size_t>(TerminalColumns(m_out));
    for (const Row& r : m_rows) std::fprintf(m_out, "%s\033[K\n", RowText(r, columns).c_str());
    m_drawn = static_cast<int>(m_rows.size());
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
        m_drawn = 0;
    }
    if (m_watch) {
        std::string text;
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
            text = CountText(results.front().bytes, "byte") + " to";
            for (const PortResult& r : results) text.append(" ").append(Printable(r.port));
            text += Format(" in %.2f s", seconds);
        }
        std::fprintf(m_out, "kestrelwing-cli: %s round %d %s: %s\n", TimeOfDay().c_str(), round,
                     ok ? "ok" : "failed", text.c_str());
        std::fflush(m_out);
        for (Row& r : m_rows) r.state = "waiting";
        return;
    }
    if (m_mode != ViewMode::kNone) PrintTable(results);
}

void PortLinesView::PrintTable(const std::vector<PortResult>& results) const {
    struct Cells {
        std::string port, device, result;
    };
    std::vector<Cells> rows;
    std::size_t portWidth = 4, deviceWidth = 6, resultWidth = 6;
    for (const PortResult& r : results) {
        rows.push_back(
            {Printable(r.port), r.device.empty() ? "-" : Printable(r.device), Printable(r.result)});
        portWidth = std::max(portWidth, DisplayWidth(rows.back().port));
        deviceWidth = std::max(deviceWidth, DisplayWidth(rows.back().device));
        resultWidth = std::max(resultWidth, DisplayWidth(rows.back().result));
    }
    std::fprintf(m_tableOut, "%s  %s  %s  %8s  %7s\n", PadWidth("port", portWidth).c_str(),
                 PadWidth("device", deviceWidth).c_str(), PadWidth("result", resultWidth).c_str(),
                 "bytes", "seconds");
    for (std::size_t i = 0; i < rows.size(); ++i)
        std::fprintf(
            m_tableOut, "%s  %s  %s  %8u  %7.2f\n", PadWidth(rows[i].port, portWidth).c_str(),
            PadWidth(rows[i].device, deviceWidth).c_str(),
            PadWidth(rows[i].result, resultWidth).c_str(), results[i].bytes, results[i].seconds);
    std::fflush(m_tableOut);
}

}  // namespace kw::cli
