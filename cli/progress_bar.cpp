/*
 * Shows download progress in one of three modes: nothing, a bar redrawn in place on a terminal, or
 * one line at each new tenth. SetRange and SetPos or StepIt move the chunk position, and each move
 * redraws only while the reporter is visible. Show(true) restarts the rate meter and draws;
 * Show(false) or BreakLine ends an open bar line with a newline. Bytes sent are estimated from
 * chunks past the low end and capped at the length the byte-count callback returns.
 */
#include "progress_bar.h"

#include <algorithm>
#include <string>

#include "image/count_text.h"
#include "platform/terminal.h"
#include "progress_line.h"

namespace kw::cli {

namespace {

constexpr std::size_t kBarWidth = 30;  // cells
constexpr double kKiB = 1024.0;

}  // namespace

ProgressBar::Mode ProgressBar::ModeFor(bool quiet, std::FILE* out) {
    if (quiet) return Mode::kNone;
    return IsTerminal(out) ? Mode::kBar : Mode::kLines;
}

void ProgressBar::SetRange(int low, int high) {
    m_low = low;
    m_high = high;
}

void ProgressBar::SetPos(int pos) {
    m_pos = pos;
    if (m_visible) Draw();
}

void ProgressBar::StepIt() {
    // Capped at the high end, so repeated steps never run past the range.
    m_pos = std::min(m_pos + m_step, m_high);
    if (m_visible) Draw();
}

void ProgressBar::Show(bool visible) {
    if (visible == m_visible) return;
    m_visible = visible;
    if (!visible) {
        BreakLine();
        return;
    }
    m_rate.Start();
    m_lastDecile = 0;  // the first line comes at 10 %
    if (m_mode == Mode::kLines) {
        std::fprintf(m_out, "kestrelwing-cli: sending %s in %s\n",
                     CountText(m_byteCount ? m_byteCount() : 0, "byte").c_str(),
                     CountText(static_cast<std::uint64_t>(m_high - m_low), "chunk").c_str());
        std::fflush(m_out);
    }
    Draw();
}

void ProgressBar::BreakLine() {
    if (!m_lineOpen) return;
    std::fputc('\n', m_out);
    std::fflush(m_out);
    m_lineOpen = false;
}

std::uint64_t ProgressBar::BytesSent() const {
    const std::uint64_t total = m_byteCount ? m_byteCount() : 0;
    // A position below the low end would give a negative count, so it is clamped to zero before
    // the unsigned cast.
    const auto chunks = static_cast<std::uint64_t>(std::max(m_pos - m_low, 0));
    // Example: 3 chunks past the low end of a 5000-byte image gives 3072 bytes, while 5 chunks
    // gives 5120, capped to 5000.
    return std::min<std::uint64_t>(chunks * 1024, total);
}

void ProgressBar::Draw() {
    if (m_mode == Mode::kNone) return;
    if (m_mode == Mode::kLines) {
        PrintLine();
        return;
    }
    const std::uint64_t total = m_byteCount ? m_byteCount() : 0;
    const std::uint64_t sent = BytesSent();
    const double rate = m_rate.Rate(sent);
    const std::string summary = TransferProgressText(sent, total, sent > 0 ? rate : 0.0);
    const std::string line = ProgressLine("", sent, total, kBarWidth, summary,
                                          static_cast<std::size_t>(TerminalColumns(m_out)));
    // The carriage return rewrites the same line, and \033[K clears whatever a longer earlier line
    // left behind.
    std::fprintf(m_out, "\r%s\033[K", line.c_str());
    std::fflush(m_out);
    m_lineOpen = true;
}

void ProgressBar::PrintLine() {
    const std::uint64_t sent = BytesSent();
    const int percent = TransferPercent(sent, m_byteCount ? m_byteCount() : 0);
    // Example: at 37 % the decile is 3, so a line prints only if the last printed decile was 0, 1
    // or 2. Decile 0 never prints.
    if (sent == 0 || percent / 10 <= m_lastDecile) return;
    m_lastDecile = percent / 10;
    const int span = std::max(m_high - m_low, 1);
    std::fprintf(m_out, "kestrelwing-cli: %3d%% (%d of %d chunks, %.1f KiB/s)\n", percent,
                 std::clamp(m_pos - m_low, 0, span), span, m_rate.Rate(sent) / kKiB);
    std::fflush(m_out);
}

}  // namespace kw::cli
