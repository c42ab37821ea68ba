#pragma once

#include <cstdint>
#include <cstdio>

#include "serial/download_progress.h"
#include "serial/transfer_rate.h"

namespace kw::cli {

// The download's progress on stderr: a bar redrawn in place on a terminal
// (percent, bytes, rate, time left), otherwise a plain line per 10 %.
class ProgressBar : public DownloadProgress {
  public:
    enum class Mode { kBar, kLines, kNone };
    // kNone when quiet, kBar when `out` is a terminal, else kLines.
    static Mode ModeFor(bool quiet, std::FILE* out);

    ProgressBar(Mode mode, std::FILE* out) : m_mode(mode), m_out(out) {}

    // Ends a bar drawn on the current line, so a message starts on its own.
    void BreakLine();

    void Started(std::uint32_t length) override;
    void Progressed(std::uint32_t sent) override;
    void Ended(const SendResult& result) override;

  private:
    void Draw();
    void PrintLine();

    Mode m_mode;
    std::FILE* m_out;
    std::uint32_t m_length = 0;
    std::uint32_t m_sent = 0;
    bool m_lineOpen = false;  // a bar stands on the current line
    int m_lastDecile = 0;
    RateMeter m_rate;
};

}  // namespace kw::cli
