#include "app/download_status.h"

#include <algorithm>
#include <cstdio>

namespace kw {

namespace {

// The engine steps the bar once per 1024 bytes.
constexpr std::uint64_t kBytesPerStep = 1024;

}  // namespace

std::string SentStatusText(std::uint64_t bytes, const std::string& port, const std::string& device,
                           double seconds) {
    char time[32];
    std::snprintf(time, sizeof time, "%.1f s", seconds);
    std::string text = "Sent " + std::to_string(bytes) + " bytes to " + port;
    if (!device.empty() && device != port) text += " (" + device + ")";
    return text + " in " + time;
}

std::string FailedStatusText(const std::string& firstMessage, std::uint64_t accepted,
                             std::uint64_t total) {
    std::string text = "Download failed";
    if (accepted != 0)
        text += " after " + std::to_string(accepted) + " of " + std::to_string(total) + " bytes";
    return firstMessage.empty() ? text : text + ": " + firstMessage;
}

std::string CancelledStatusText(std::uint64_t sent, std::uint64_t total) {
    return "Download cancelled after " + std::to_string(sent) + " of " + std::to_string(total) +
           " bytes";
}

void DownloadStatus::Begin(std::function<std::uint32_t()> imageLength) {
    Clear();
    m_imageLength = std::move(imageLength);
    m_started = m_clock->Now();
    m_low = m_high = m_pos = 0;
    m_step = 1;
}

void DownloadStatus::Succeeded(const std::string& port, const std::string& device) {
    const double seconds = std::chrono::duration<double>(m_clock->Now() - m_started).count();
    ShowRow();
    m_bar.SetPos(m_high);
    m_status.SetStatus(SentStatusText(Total(), port, device, seconds));
}

void DownloadStatus::Failed(const std::string& firstMessage, std::uint64_t accepted) {
    if (m_high == m_low) {
        // Nothing was sent: an empty bar under the text.
        m_bar.SetRange(0, 1);
        m_bar.SetPos(0);
    }
    ShowRow();
    m_status.SetStatus(FailedStatusText(firstMessage, accepted, Total()));
}

void DownloadStatus::Cancelled(std::uint64_t accepted) {
    ShowRow();
    m_status.SetStatus(CancelledStatusText(accepted, Total()));
}

void DownloadStatus::Clear() {
    if (!m_rowShown) return;
    m_rowShown = false;
    m_status.SetStatus(std::string());
    m_bar.Show(false);
}

void DownloadStatus::SetRange(int low, int high) {
    m_low = low;
    m_high = high;
    m_bar.SetRange(low, high);
}

void DownloadStatus::SetStep(int step) {
    m_step = step;
    m_bar.SetStep(step);
}

void DownloadStatus::SetPos(int pos) {
    m_pos = pos;
    m_bar.SetPos(pos);
    Report();
}

void DownloadStatus::StepIt() {
    m_pos = std::min(m_pos + m_step, m_high);
    m_bar.StepIt();
    Report();
}

void DownloadStatus::Show(bool visible) {
    if (!visible) return;
    m_rate.Start(m_clock->Now());
    ShowRow();
    Report();
}

void DownloadStatus::ShowRow() {
    if (m_rowShown) return;
    m_rowShown = true;
    m_bar.Show(true);
}

std::uint64_t DownloadStatus::Sent() const {
    const auto steps = static_cast<std::uint64_t>(std::max(m_pos - m_low, 0));
    return std::min(steps * kBytesPerStep, Total());
}

void DownloadStatus::Report() {
    if (!m_rowShown) return;
    const double rate = m_rate.Rate(Sent(), m_clock->Now());
    m_status.SetStatus(TransferProgressText(Sent(), Total(), Sent() > 0 ? rate : 0.0));
}

}  // namespace kw
