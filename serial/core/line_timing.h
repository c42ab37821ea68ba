#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kw {

// The most a download hands the port in one write, in bytes: the port's output
// queue on the desktop, one awaited write on the page.
inline constexpr std::uint32_t kChunkBytes = 1024;

// How long a chunk may make no progress beyond three line times before the
// download counts as stalled.
inline constexpr std::chrono::milliseconds kStallGrace{2000};

// Time on the line of `bytes` at `rate` baud, 10 bits a byte (8N1); 0 at rate 0.
constexpr std::chrono::microseconds LineTime(std::uint64_t bytes, std::uint32_t rate) {
    return rate == 0 ? std::chrono::microseconds(0)
                     : std::chrono::microseconds(bytes * 10 * 1000000 / rate);
}

// The most whole bytes the line can carry in `span` at `rate` baud, 10 bits a
// byte (8N1): never more than LineTime allows.
constexpr std::uint64_t LineBytes(std::chrono::microseconds span, std::uint32_t rate) {
    return span.count() <= 0 ? 0 : static_cast<std::uint64_t>(span.count()) * rate / (10ULL * 1000000);
}

// How long the line may make no progress during a chunk of `bytes` at `rate`
// baud: three times its line time plus `grace`.
constexpr std::chrono::microseconds StallLimit(std::uint32_t bytes, std::uint32_t rate,
                                               std::chrono::milliseconds grace) {
    return LineTime(3ULL * bytes, rate) + grace;
}

// The engine's clock, a seam so that tests need not wait for a slow line.
class EngineClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~EngineClock() = default;
    virtual TimePoint Now() { return std::chrono::steady_clock::now(); }
    virtual void Sleep(std::chrono::microseconds span);

    static EngineClock& Real();
};

// Keeps a download from running ahead of its line. A port whose driver takes
// more than it reports as queued (a pseudo-terminal, some adapters) would
// otherwise let the progress and the end of the command run ahead of what the
// device has received; a real port meets this floor anyway.
class LinePacer {
  public:
    LinePacer(std::uint32_t rate, EngineClock& clock) : m_rate(rate), m_clock(clock) {}

    // At the first byte written.
    void Start() { m_start = m_clock.Now(); }
    // Returns once the line time of `bytesSent` since Start() has passed;
    // false as soon as `cancel` is set.
    bool WaitUntilSent(std::uint64_t bytesSent, const std::atomic<bool>& cancel);

  private:
    std::uint32_t m_rate;
    EngineClock& m_clock;
    EngineClock::TimePoint m_start;
};

}  // namespace kw
