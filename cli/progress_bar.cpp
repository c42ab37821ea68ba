#include "progress_bar.h"

#include <algorithm>
#include <string>

#include "platform/terminal.h"
#include "progress_line.h"

namespace kw::cli {

namespace {

constexpr std::size_t kBarWidth = 30;  // cells
constexpr double kKiB = 1024.0;
constexpr std::uint32_t kChunkBytes = 1024;  // the engine's writes

unsigned Chunks(std::uint32_t bytes) { return (bytes + kChunkBytes - 1) / kChunkBytes; }

}  // namespace

ProgressBar::Mode ProgressBar::ModeFor(bool quiet, std::FILE* out) {
    if (quiet) return Mode::kNone;
    return IsTerminal(out) ? Mode::kBar : Mode::kLines;
}

void ProgressBar::Started(std::uint32_t length) {
    m_length = length;
    m_sent = 0;
    m_rate.Start();
    m_lastDecile = 0;  // the first line comes at 10 %
    if (m_mode == Mode::kLines) {
        std::fprintf(m_out, "kestrelwing-cli: sending %llu bytes in %u chunks\n",
                     static_cast<unsigned long long>(length), Chunks(length));
        std::fflush(m_out);
    }
    Draw();
}

void ProgressBar::Progressed(std::uint32_t sent) {
    m_sent = sent;
    Draw();
}

void ProgressBar::Ended(const SendResult&) { BreakLine(); }

void ProgressBar::BreakLine() {
    if (!m_lineOpen) return;
    std::fputc('\n', m_out);
    std::fflush(m_out);
    m_lineOpen = false;
}

void ProgressBar::Draw() {
    if (m_mode == Mode::kNone) return;
    if (m_mode == Mode::kLines) {
        PrintLine();
        return;
    }
    const double rate = m_rate.Rate(m_sent);
    const std::string summary = TransferProgressText(m_sent, m_length, m_sent > 0 ? rate : 0.0);
    const std::string line = ProgressLine("", m_sent, m_length, kBarWidth, summary,
                                          static_cast<std::size_t>(TerminalColumns(m_out)));
    std::fprintf(m_out, "\r%s\033[K", line.c_str());
    std::fflush(m_out);
    m_lineOpen = true;
}

void ProgressBar::PrintLine() {
    const int percent = TransferPercent(m_sent, m_length);
    if (m_sent == 0 || percent / 10 <= m_lastDecile) return;
    m_lastDecile = percent / 10;
    const unsigned span = std::max(Chunks(m_length), 1u);
    std::fprintf(m_out, "kestrelwing-cli: %3d%% (%u of %u chunks, %.1f KiB/s)\n", percent,
                 std::min(Chunks(m_sent), span), span, m_rate.Rate(m_sent) / kKiB);
    std::fflush(m_out);
}

}  // namespace kw::cli
