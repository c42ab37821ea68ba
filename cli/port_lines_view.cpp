#include "port_lines_view.h"

#include <algorithm>

namespace kw::cli {

namespace {

constexpr int kBarWidth = 20;  // characters
constexpr double kKiB = 1024.0;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

std::string Format(const char* format, auto... args) {
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

PortLinesView::PortLinesView(std::vector<std::string> ports, ProgressBar::Mode mode, bool watch,
                             std::FILE* tableOut)
    : m_mode(mode), m_watch(watch), m_tableOut(tableOut) {
    for (std::string& port : ports) {
        Row row;
        row.port = std::move(port);
        row.state = "waiting";
        m_rows.push_back(std::move(row));
    }
}

std::string PortLinesView::Prefix(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size()) return "kestrelwing-cli: ";
    return "kestrelwing-cli: " + m_rows[static_cast<std::size_t>(row)].port + ": ";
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
    if (m_mode == ProgressBar::Mode::kLines) {
        std::fprintf(m_out, "%ssending %u bytes to %s at %d baud\n", Prefix(row).c_str(), bytes,
                     device.c_str(), rate);
        std::fflush(m_out);
    } else if (m_mode == ProgressBar::Mode::kBar) {
        Redraw();
    }
}

void PortLinesView::Progressed(int row, std::uint32_t sent, std::uint32_t total) {
    Row& r = m_rows[static_cast<std::size_t>(row)];
    r.sent = sent;
    r.total = total;
    r.rate = r.meter.Rate(sent);
    if (m_mode == ProgressBar::Mode::kLines) {
        const int decile = total ? static_cast<int>(std::uint64_t{sent} * 10 / total) : 10;
        if (decile <= r.lastDecile) return;
        r.lastDecile = decile;
        std::fprintf(m_out, "%s%3d%% (%.1f of %.1f KiB, %.1f KiB/s)\n", Prefix(row).c_str(),
                     decile * 10, sent / kKiB, total / kKiB, r.rate / kKiB);
        std::fflush(m_out);
    } else if (m_mode == ProgressBar::Mode::kBar &&
               (sent == total || Clock::now() - m_lastDraw >= kRedrawEvery)) {
        Redraw();
    }
}

void PortLinesView::Message(int row, const std::string& text, const std::string& detail) {
    std::string lines = Prefix(row) + text + "\n";
    if (!detail.empty()) lines += "  " + detail + "\n";
    if (m_mode == ProgressBar::Mode::kBar) {
        m_pending.push_back(lines);
        Redraw();
        return;
    }
    std::fputs(lines.c_str(), m_out);
    std::fflush(m_out);
}

void PortLinesView::Ended(int row, const PortResult& result) {
    Row& r = m_rows[static_cast<std::size_t>(row)];
    r.device = result.device;
    r.state = result.result;
    if (m_mode == ProgressBar::Mode::kBar) Redraw();
}

std::string PortLinesView::RowText(const Row& r) const {
    std::string text = Format("%-6s %-16s ", r.port.c_str(), r.device.c_str());
    if (r.state != "sending") return text + r.state;
    const std::uint32_t span = std::max<std::uint32_t>(r.total, 1);
    const auto filled = static_cast<std::size_t>(std::uint64_t{r.sent} * kBarWidth / span);
    return text + Format("[%s%s] %3u%%  %6.1f KiB/s  %s", std::string(filled, '#').c_str(),
                         std::string(kBarWidth - filled, '.').c_str(),
                         static_cast<unsigned>(std::uint64_t{r.sent} * 100 / span), r.rate / kKiB,
                         TimeLeftText(r.total - r.sent, r.rate).c_str());
}

void PortLinesView::Erase() {
    if (m_drawn > 0) std::fprintf(m_out, "\033[%dA\r\033[J", m_drawn);
    m_drawn = 0;
}

void PortLinesView::Redraw() {
    Erase();
    for (const std::string& lines : m_pending) std::fputs(lines.c_str(), m_out);
    m_pending.clear();
    for (const Row& r : m_rows) std::fprintf(m_out, "%s\033[K\n", RowText(r).c_str());
    m_drawn = static_cast<int>(m_rows.size());
    std::fflush(m_out);
    m_lastDraw = Clock::now();
}

void PortLinesView::Finished(int round, const std::vector<PortResult>& results) {
    if (m_mode == ProgressBar::Mode::kBar) {
        if (m_watch)
            Erase();  // a watch keeps one line a round
        else
            Redraw();
        m_drawn = 0;
    }
    if (m_watch) {
        std::string text;
        bool ok = true;
        double seconds = 0;
        for (const PortResult& r : results) {
            seconds = std::max(seconds, r.seconds);
            if (r.ok) continue;
            ok = false;
            text += (text.empty() ? "" : "; ") + r.port + " " + r.result;
        }
        if (ok) {
            text = std::to_string(results.empty() ? 0u : results.front().bytes) + " bytes to";
            for (const PortResult& r : results) text += " " + r.port;
            text += Format(" in %.2f s", seconds);
        }
        std::fprintf(m_out, "kestrelwing-cli: %s round %d %s: %s\n", TimeOfDay().c_str(), round,
                     ok ? "ok" : "failed", text.c_str());
        std::fflush(m_out);
        for (Row& r : m_rows) r.state = "waiting";
        return;
    }
    if (m_mode != ProgressBar::Mode::kNone) PrintTable(results);
}

void PortLinesView::PrintTable(const std::vector<PortResult>& results) const {
    std::size_t portWidth = 4, deviceWidth = 6, resultWidth = 6;
    for (const PortResult& r : results) {
        portWidth = std::max(portWidth, r.port.size());
        deviceWidth = std::max(deviceWidth, r.device.size());
        resultWidth = std::max(resultWidth, r.result.size());
    }
    const int pw = static_cast<int>(portWidth), dw = static_cast<int>(deviceWidth),
              rw = static_cast<int>(resultWidth);
    std::fprintf(m_tableOut, "%-*s  %-*s  %-*s  %8s  %7s\n", pw, "port", dw, "device", rw, "result",
                 "bytes", "seconds");
    for (const PortResult& r : results)
        std::fprintf(m_tableOut, "%-*s  %-*s  %-*s  %8u  %7.2f\n", pw, r.port.c_str(), dw,
                     r.device.empty() ? "-" : r.device.c_str(), rw, r.result.c_str(), r.bytes,
                     r.seconds);
    std::fflush(m_tableOut);
}

}  // namespace kw::cli
