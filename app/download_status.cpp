/*
 * Drives the bar and status line of one download. Begin resets, Started sets the bar's range from
 * the image length, and Progressed steps the bar and rewrites the status text. Succeeded, Failed
 * or Cancelled then leave an outcome text until Clear hides the row. m_rowShown keeps Show calls
 * and status clears from repeating.
 */
#include "app/download_status.h"

#include "serial/core/outcome_texts.h"

namespace kw {

namespace {

// One step of the bar per 1024 bytes; its range counts the steps, a
// control's range ending at 65535.
constexpr std::uint32_t kBytesPerStep = 1024;

std::uint32_t StepsOf(std::uint32_t bytes) {
    // Rounds up: 1025 bytes give 2 steps, 1024 give 1, and 0 gives 0.
    return bytes / kBytesPerStep + (bytes % kBytesPerStep != 0 ? 1 : 0);
}

}  // namespace

void DownloadStatus::Begin() {
    Clear();
    m_started = m_clock.Now();
    m_length = m_sent = 0;
    m_steps = 0;
    m_stepped = 0;
}

void DownloadStatus::Succeeded(const std::string& port, const std::string& device) {
    const double seconds = std::chrono::duration<double>(m_clock.Now() - m_started).count();
    ShowRow();
    m_bar.SetPos(m_steps);
    m_status.SetStatus(SentStatusText(m_length, port, device, seconds));
}

void DownloadStatus::Failed(const std::string& firstMessage, std::uint64_t accepted) {
    // m_steps is still 0 when the failure came before Started, so the bar gets a one-step range to
    // show empty.
    if (m_steps == 0) {
        // Nothing was sent: an empty bar under the text.
        m_bar.SetRange(0, 1);
        m_bar.SetPos(0);
    }
    ShowRow();
    m_status.SetStatus(FailedStatusText(firstMessage, accepted, m_length));
}

void DownloadStatus::Cancelled(std::uint64_t accepted) {
    ShowRow();
    m_status.SetStatus(CancelledStatusText(accepted, m_length));
}

void DownloadStatus::Clear() {
    if (!m_rowShown) return;
    m_rowShown = false;
    m_status.SetStatus(std::string());
    m_bar.Show(false);
}

void DownloadStatus::Started(std::uint32_t length) {
    m_length = length;
    m_sent = 0;
    // For example, 1048576 bytes give a range of 1024 steps.
    m_steps = static_cast<int>(StepsOf(length) % 65536);
    m_stepped = 0;
    m_bar.SetRange(0, m_steps);
    m_bar.SetStep(1);
    m_bar.SetPos(0);
    m_rate.Start(m_clock.Now());
    ShowRow();
    Report();
}

// The bar steps once for each 1024 bytes begun: once a chunk.
void DownloadStatus::Progressed(std::uint32_t sent) {
    m_sent = sent;
    // Catches up on every step due since the last report, so one call at 3000 bytes from 0 steps
    // the bar three times.
    for (const std::uint32_t due = StepsOf(sent); m_stepped < due; ++m_stepped) m_bar.StepIt();
    Report();
}

void DownloadStatus::ShowRow() {
    if (m_rowShown) return;
    m_rowShown = true;
    m_bar.Show(true);
}

void DownloadStatus::Report() {
    if (!m_rowShown) return;
    const double rate = m_rate.Rate(m_sent, m_clock.Now());
    m_status.SetStatus(TransferProgressText(m_sent, m_length, m_sent > 0 ? rate : 0.0));
}

}  // namespace kw
