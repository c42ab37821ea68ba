#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace kw::sim {

// Delivery no faster than the line: 10 bits a byte at `bitsPerSecond`. While
// bytes wait, the line is busy and the credit grows with time, so our own
// scheduling delays are caught up; while none wait, the line is idle and that
// time is lost, as on a wire.
class LinePacer {
  public:
    using Clock = std::chrono::steady_clock;

    explicit LinePacer(std::uint32_t bitsPerSecond)
        : m_bytesPerSecond(bitsPerSecond / 10.0), m_last(Clock::now()) {}

    bool Paced() const { return m_bytesPerSecond != 0; }
    std::size_t Allowance() {
        if (!Paced()) return std::numeric_limits<std::size_t>::max();
        const Clock::time_point now = Clock::now();
        m_credit += Seconds(now - m_last).count() * m_bytesPerSecond;
        m_last = now;
        return static_cast<std::size_t>(m_credit);
    }
    void Consume(std::size_t bytes) { m_credit -= static_cast<double>(bytes); }
    // Nothing waits (any more): the time up to now was idle line.
    void Idle() {
        Allowance();
        m_credit = std::min(m_credit, 1.0);
    }
    Clock::duration UntilNextByte() const {
        return std::chrono::duration_cast<Clock::duration>(
            Seconds(std::max(0.0, 1.0 - m_credit) / m_bytesPerSecond));
    }

  private:
    using Seconds = std::chrono::duration<double>;

    double m_bytesPerSecond;
    double m_credit = 1.0;
    Clock::time_point m_last;
};

}  // namespace kw::sim
