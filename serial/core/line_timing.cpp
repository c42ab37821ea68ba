/*
 * Gives the real clock its sleep and one shared instance, and holds a send back until the line
 * time of its bytes since Start() has passed, looking at the cancel flag as it waits.
 */
#include "serial/core/line_timing.h"

#include <algorithm>
#include <thread>

namespace kw {

namespace {
// The longest the pacer sleeps between two looks at the cancel flag.
constexpr std::chrono::microseconds kCancelPoll{50000};
}  // namespace

void EngineClock::Sleep(std::chrono::microseconds span) { std::this_thread::sleep_for(span); }

EngineClock& EngineClock::Real() {
    static EngineClock real;
    return real;
}

bool LinePacer::WaitUntilSent(std::uint64_t bytesSent, const std::atomic<bool>& cancel) {
    // At 9600 baud, 1024 bytes are due 1066666 µs after Start(); at rate 0 the due time is the
    // start itself, so the wait returns at once.
    const EngineClock::TimePoint due = m_start + LineTime(bytesSent, m_rate);
    for (;;) {
        if (cancel.load()) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(due - m_clock.Now());
        if (left <= std::chrono::microseconds(0)) return true;
        m_clock.Sleep(std::min(left, kCancelPoll));
    }
}

}  // namespace kw
