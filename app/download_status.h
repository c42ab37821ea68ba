#pragma once

#include <cstdint>
#include <string>

#include "app/progress_control.h"
#include "app/status_line.h"
#include "serial/core/line_timing.h"
#include "serial/core/transfer_rate.h"
#include "serial/download_progress.h"

namespace kw {

// The progress row of one download, on the UI thread: steps the bar, one
// step per 1024 bytes, writes percent, bytes, rate and time left to the
// status line as it goes, and keeps the row up after the download with its
// outcome until the next action clears it.
class DownloadStatus : public DownloadProgress {
  public:
    DownloadStatus(ProgressControl& bar, StatusLine& status, EngineClock& clock)
        : m_bar(bar), m_status(status), m_clock(clock) {}

    // A download starts (the image is not built yet).
    void Begin();
    // How it ended: every byte sent (the bar left full), or the first message
    // of a failure, or a cancel; `accepted`: the bytes the port took, which
    // the cartridge may have received (more than the bar shows).
    void Succeeded(const std::string& port, const std::string& device);
    void Failed(const std::string& firstMessage, std::uint64_t accepted);
    void Cancelled(std::uint64_t accepted);
    // The next action: the row goes.
    void Clear();

    // The bar's range, from nothing, and the row shown.
    void Started(std::uint32_t length) override;
    void Progressed(std::uint32_t sent) override;
    // The outcome, told by the calls above, replaces the row's progress.
    void Ended(const SendResult&) override {}

  private:
    void Report();
    void ShowRow();

    ProgressControl& m_bar;
    StatusLine& m_status;
    EngineClock& m_clock;
    EngineClock::TimePoint m_started{};
    RateMeter m_rate;
    std::uint32_t m_length = 0;  // the image's bytes; 0 until the send starts
    std::uint32_t m_sent = 0;
    int m_steps = 0;  // the bar's range, 0 until the send starts
    std::uint32_t m_stepped = 0;
    bool m_rowShown = false;
};

}  // namespace kw
