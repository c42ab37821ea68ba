#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <utility>

#include "serial/loader_engine.h"
#include "serial/core/transfer_rate.h"

namespace kw::cli {

// The download's progress on stderr: a bar redrawn in place on a terminal
// (percent, bytes, rate, time left), otherwise a plain line per 10 %.
class ProgressBar : public ProgressReporter {
  public:
    enum class Mode { kBar, kLines, kNone };
    // kNone when quiet, kBar when `out` is a terminal, else kLines.
    static Mode ModeFor(bool quiet, std::FILE* out);

    ProgressBar(Mode mode, std::FILE* out) : m_mode(mode), m_out(out) {}

    // Where the image's length in bytes comes from once it is built.
    void SetByteCount(std::function<std::uint32_t()> byteCount) {
        m_byteCount = std::move(byteCount);
    }
    // Ends a bar drawn on the current line, so a message starts on its own.
    void BreakLine();

    void SetRange(int low, int high) override;
    void SetStep(int step) override { m_step = step; }
    void SetPos(int pos) override;
    void StepIt() override;
    void Show(bool visible) override;

  private:
    std::uint64_t BytesSent() const;
    void Draw();
    void PrintLine();

    Mode m_mode;
    std::FILE* m_out;
    std::function<std::uint32_t()> m_byteCount;
    int m_low = 0;
    int m_high = 0;
    int m_step = 1;
    int m_pos = 0;
    bool m_visible = false;
    bool m_lineOpen = false;  // a bar stands on the current line
    int m_lastDecile = 0;
    RateMeter m_rate;
};

}  // namespace kw::cli
