#pragma once

#include <algorithm>
#include <chrono>

namespace kw {

// Tells a stalled line from a slow one: a write or wait goes on while the line
// makes progress and gives up `limit` after the last sign of it.
class StallWatch {
  public:
    using Clock = std::chrono::steady_clock;

    explicit StallWatch(std::chrono::microseconds limit)
        : m_limit(limit), m_lastProgress(Clock::now()) {}

    // Bytes accepted by the port.
    void Accepted() {
        m_lastProgress = Clock::now();
        m_lastQueued = -1;
    }
    // A sample of the output queue; a decrease since the last one is progress.
    void Queued(long long bytes) {
        if (m_lastQueued >= 0 && bytes < m_lastQueued) m_lastProgress = Clock::now();
        m_lastQueued = bytes;
    }
    bool Stalled() const { return Left() <= std::chrono::microseconds(0); }
    std::chrono::microseconds Left() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(m_lastProgress + m_limit -
                                                                     Clock::now());
    }
    // How long to sleep before the next look: at most `most`, never past the limit.
    std::chrono::microseconds Nap(std::chrono::microseconds most) const {
        return std::clamp(Left(), std::chrono::microseconds(0), most);
    }

  private:
    std::chrono::microseconds m_limit;
    Clock::time_point m_lastProgress;
    long long m_lastQueued = -1;
};

}  // namespace kw
