#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/status_line.h"
#include "serial/core/line_timing.h"
#include "serial/loader_engine.h"
#include "serial/core/transfer_rate.h"

namespace kw {

// "Sent 24641 bytes to COM1 (/dev/ttyUSB0) in 4.3 s"; without a device the
// parenthesis is left out.
std::string SentStatusText(std::uint64_t bytes, const std::string& port, const std::string& device,
                           double seconds);
// "Download failed after 2048 of 24641 bytes: Error writing to comm port!";
// without the count when nothing was accepted.
std::string FailedStatusText(const std::string& firstMessage, std::uint64_t accepted = 0,
                             std::uint64_t total = 0);
std::string CancelledStatusText(std::uint64_t sent, std::uint64_t total);

// The progress row of one download, on the UI thread: passes the engine's
// bar calls on, writes percent, bytes, rate and time left to the status line
// as the bar steps, and keeps the row up after the download with its outcome
// until the next action clears it.
class DownloadStatus : public ProgressReporter {
  public:
    DownloadStatus(ProgressReporter& bar, StatusLine& status, EngineClock& clock)
        : m_bar(bar), m_status(status), m_clock(&clock) {}

    void SetClock(EngineClock& clock) { m_clock = &clock; }

    // A download starts; `imageLength` is asked once the image is built.
    void Begin(std::function<std::uint32_t()> imageLength);
    // How it ended: every byte sent (the bar left full), or the first message
    // of a failure, or a cancel; `accepted`: the bytes the port took, which
    // the cartridge may have received (more than the bar shows).
    void Succeeded(const std::string& port, const std::string& device);
    void Failed(const std::string& firstMessage, std::uint64_t accepted);
    void Cancelled(std::uint64_t accepted);
    // The next action: the row goes.
    void Clear();

    void SetRange(int low, int high) override;
    void SetStep(int step) override;
    void SetPos(int pos) override;
    void StepIt() override;
    // Shows the row; a hide is the engine's end of the download, which the
    // outcome replaces.
    void Show(bool visible) override;

  private:
    std::uint64_t Sent() const;
    std::uint64_t Total() const { return m_imageLength ? m_imageLength() : 0; }
    void Report();
    void ShowRow();

    ProgressReporter& m_bar;
    StatusLine& m_status;
    EngineClock* m_clock;
    std::function<std::uint32_t()> m_imageLength;
    EngineClock::TimePoint m_started{};
    RateMeter m_rate;
    int m_low = 0;
    int m_high = 0;
    int m_step = 1;
    int m_pos = 0;
    bool m_rowShown = false;
};

}  // namespace kw
