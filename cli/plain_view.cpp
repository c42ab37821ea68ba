/*
 * Shows progress for one port: a bar redrawn in place on a terminal, otherwise a line for each new
 * tenth, or nothing when quiet. Started resets the counters and the meter, and Progressed redraws.
 * Message and Ended first close an open bar line so that their text begins on a fresh line.
 * Messages and failures go to stderr, while the closing summary goes to stdout only for a single
 * successful result.
 */
#include <algorithm>
#include <string>

#include "image/count_text.h"
#include "platform/terminal.h"
#include "views.h"

namespace kw::cli {

namespace {

constexpr std::size_t kBarWidth = 30;  // cells
constexpr double kKiB = 1024.0;
// What the plain lines count as a chunk, as the dialog's bar steps: 1024 bytes.
constexpr std::uint64_t kChunk = 1024;

// Rounds up: 1025 bytes make 2 chunks, and 0 bytes make 0.
std::uint64_t Chunks(std::uint64_t bytes) { return (bytes + kChunk - 1) / kChunk; }

}  // namespace

ViewMode ModeFor(bool quiet, std::FILE* out) {
    if (quiet) return ViewMode::kNone;
    return IsTerminal(out) ? ViewMode::kBar : ViewMode::kLines;
}

void PlainView::Started(int, const std::string&, const std::string&, std::uint32_t bytes,
                        int rate) {
    m_started = true;
    m_total = bytes;
    m_sent = 0;
    m_rate = rate;
    m_meter.Start();
    m_lastDecile = 0;  // the first line comes at 10 %
    if (m_mode == ViewMode::kLines) {
        std::fprintf(m_out, "kestrelwing-cli: sending %s in %s\n", CountText(bytes, "byte").c_str(),
                     CountText(Chunks(bytes), "chunk").c_str());
        std::fflush(m_out);
    }
    Draw();
}

void PlainView::Progressed(int, std::uint32_t sent, std::uint32_t) {
    m_sent = sent;
    Draw();
}

void PlainView::Message(int, const std::string& text, const std::string& detail) {
    BreakLine();
    std::fprintf(stderr, "kestrelwing-cli: %s\n", Printable(text).c_str());
    if (!detail.empty()) std::fprintf(stderr, "  %s\n", Printable(detail).c_str());
    std::fflush(stderr);
}

// As the command line's own usage errors are told: the line alone.
void PlainView::UsageError(const std::string& text) {
    std::fprintf(stderr, "%s\n", Printable(text).c_str());
    std::fflush(stderr);
}

void PlainView::Ended(int row, const PortResult& result) {
    // A result of no port (row -1) prints nothing here.
    if (row < 0) return;
    BreakLine();
    // m_started means a total is known; a port that failed before Started has no byte count to
    // report.
    if (!result.ok && m_started)
        std::fprintf(stderr, "kestrelwing-cli: the port accepted %u of %s\n", result.bytes,
                     CountText(m_total, "byte").c_str());
}

void PlainView::Finished(int, const std::vector<PortResult>& results) {
    // Only a single successful result is summarised; several ports or a failure print nothing on
    // stdout.
    if (m_mode == ViewMode::kNone || results.size() != 1 || !results.front().ok) return;
    const PortResult& sent = results.front();
    std::printf("sent %s to %s at %d baud in %.2f s\n", CountText(sent.bytes, "byte").c_str(),
                Printable(sent.device).c_str(), m_rate, sent.seconds);
    std::fflush(stdout);
}

void PlainView::BreakLine() {
    if (!m_lineOpen) return;
    std::fputc('\n', m_out);
    std::fflush(m_out);
    m_lineOpen = false;
}

void PlainView::Draw() {
    if (m_mode == ViewMode::kNone) return;
    if (m_mode == ViewMode::kLines) {
        PrintLine();
        return;
    }
    const double rate = m_meter.Rate(m_sent);
    const std::string summary = TransferProgressText(m_sent, m_total, m_sent > 0 ? rate : 0.0);
    const std::string line = ProgressLine("", m_sent, m_total, kBarWidth, summary,
                                          static_cast<std::size_t>(TerminalColumns(m_out)));
    // \r returns to the start of the line, and ESC[K clears what a longer earlier line left
    // behind.
    std::fprintf(m_out, "\r%s\033[K", line.c_str());
    std::fflush(m_out);
    m_lineOpen = true;
}

void PlainView::PrintLine() {
    const int percent = TransferPercent(m_sent, m_total);
    // Prints only on reaching a new tenth: 24 % gives decile 2 and prints; a later 26 % stays at 2
    // and prints nothing; 30 % prints again. Nothing prints while no byte has been sent.
    if (m_sent == 0 || percent / 10 <= m_lastDecile) return;
    m_lastDecile = percent / 10;
    std::fprintf(m_out, "kestrelwing-cli: %3d%% (%llu of %llu chunks, %.1f KiB/s)\n", percent,
                 static_cast<unsigned long long>(Chunks(m_sent)),
                 static_cast<unsigned long long>(Chunks(m_total)), m_meter.Rate(m_sent) / kKiB);
    std::fflush(m_out);
}

}  // namespace kw::cli
