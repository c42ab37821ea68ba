#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "download_events.h"
#include "progress_bar.h"
#include "serial/core/transfer_rate.h"

namespace kw::cli {

// The people's view of a set of ports, on stderr. On a terminal one line per
// port (port, device, bar, percent, rate, time left) redrawn in place and
// fitted to its width, with messages above them; otherwise plain lines with
// the port in front. At the end a table of the results on `tableOut`, or with
// --watch one line a round. Names are shown escaped (Printable).
class PortLinesView : public DownloadObserver {
  public:
    PortLinesView(ProgressBar::Mode mode, bool watch, std::FILE* tableOut);

    void Listed(const std::vector<std::string>& ports) override;
    void Started(int row, const std::string& port, const std::string& device, std::uint32_t bytes,
                 int rate) override;
    void Progressed(int row, std::uint32_t sent, std::uint32_t total) override;
    void Message(int row, const std::string& text, const std::string& detail) override;
    void Ended(int row, const PortResult& result) override;
    void Finished(int round, const std::vector<PortResult>& results) override;

  private:
    using Clock = std::chrono::steady_clock;

    struct Row {
        std::string port;
        std::string device;
        std::string state;  // "waiting", "sending", "ok" or the first message
        std::uint32_t sent = 0;
        std::uint32_t total = 0;
        double rate = 0;  // bytes/s
        RateMeter meter;
        int lastDecile = 0;  // of the percent last printed as a plain line
    };

    std::string Prefix(int row) const;
    std::string RowText(const Row& row, std::size_t columns) const;
    // Messages first, then the rows, over the rows drawn before.
    void Redraw();
    void Erase();
    void PrintTable(const std::vector<PortResult>& results) const;

    std::vector<Row> m_rows;
    ProgressBar::Mode m_mode;
    bool m_watch;
    std::FILE* m_tableOut;
    std::FILE* m_out = stderr;
    std::vector<std::string> m_pending;  // message lines not yet shown on the terminal
    int m_drawn = 0;                     // rows standing below the cursor's line
    bool m_roundRunning = false;         // its rows are drawn; a message goes above them
    Clock::time_point m_lastDraw;
};

}  // namespace kw::cli
