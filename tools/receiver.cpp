#include "receiver.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <thread>

#include "image/rom_parser.h"

namespace kw::sim {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr auto kQuiet = std::chrono::milliseconds(20);           // poll slice
constexpr auto kCompleteGrace = std::chrono::milliseconds(250);  // catches trailing bytes
constexpr std::size_t kReadSize = 4096;

// A receiver no faster than the line: 10 bits a byte at `bitsPerSecond`. Idle
// line time is lost, as on a wire; the credit is capped like a small FIFO
// (32 bytes) so scheduling jitter does not slow the line below its rate.
class LinePacer {
  public:
    explicit LinePacer(std::uint32_t bitsPerSecond)
        : m_bytesPerSecond(bitsPerSecond / 10.0), m_last(Clock::now()) {}

    std::size_t Allowance() {
        if (m_bytesPerSecond == 0) return std::numeric_limits<std::size_t>::max();
        const Clock::time_point now = Clock::now();
        m_credit = std::min(kFifo, m_credit + Seconds(now - m_last).count() * m_bytesPerSecond);
        m_last = now;
        return static_cast<std::size_t>(m_credit);
    }
    void Consume(std::size_t bytes) {
        if (m_bytesPerSecond != 0) m_credit -= static_cast<double>(bytes);
    }
    Seconds UntilNextByte() const { return Seconds((1.0 - m_credit) / m_bytesPerSecond); }

  private:
    static constexpr double kFifo = 32.0;
    double m_bytesPerSecond;
    double m_credit = 1.0;
    Clock::time_point m_last;
};

std::size_t Smallest(std::size_t a, const std::optional<std::size_t>& b) {
    return b ? std::min(a, *b) : a;
}

}  // namespace

const char* StopReasonName(StopReason reason) {
    switch (reason) {
        case StopReason::kComplete:
            return "complete";
        case StopReason::kTarget:
            return "target";
        case StopReason::kIdle:
            return "idle";
        case StopReason::kSignal:
            return "signal";
        case StopReason::kHungUp:
            return "hung-up";
        case StopReason::kLineError:
            return "line-error";
    }
    return "unknown";
}

double Reception::Seconds() const {
    return bytes.empty() ? 0.0 : sim::Seconds(lastByte - firstByte).count();
}

Reception Receive(PtyLine& line, const SimOptions& options, std::size_t expectSize,
                  const volatile std::sig_atomic_t& stop) {
    Reception rx;
    LinePacer pacer(options.lineRate);
    const auto idleTimeout =
        std::chrono::duration_cast<Clock::duration>(Seconds(options.idleTimeout));
    // Reading stops for good at the first fault limit or the target.
    std::size_t readLimit = Smallest(std::numeric_limits<std::size_t>::max(), options.stallAfter);
    readLimit = Smallest(readLimit, options.hangupAfter);
    readLimit = Smallest(readLimit, options.count);

    Clock::time_point lastActivity = Clock::now();
    std::size_t parsedSize = std::numeric_limits<std::size_t>::max();
    bool parsedComplete = false;
    std::uint8_t chunk[kReadSize];

    for (;;) {
        if (stop) {
            rx.reason = StopReason::kSignal;
            return rx;
        }
        const std::size_t size = rx.bytes.size();
        if (options.count && size >= *options.count) {
            rx.reason = StopReason::kTarget;
            return rx;
        }
        if (options.hangupAfter && size >= *options.hangupAfter) {
            line.Close();
            rx.reason = StopReason::kHungUp;
            return rx;
        }
        if (Clock::now() - lastActivity > idleTimeout) {
            rx.reason = StopReason::kIdle;
            return rx;
        }
        if (size >= readLimit) {  // stalled: the line stays open, nothing is taken
            std::this_thread::sleep_for(kQuiet);
            continue;
        }
        const std::size_t allowance = pacer.Allowance();
        if (allowance == 0) {
            std::this_thread::sleep_for(pacer.UntilNextByte());
            continue;
        }

        pollfd pfd{line.Master(), POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(kQuiet.count()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            rx.reason = StopReason::kLineError;
            rx.lineError = errno;
            return rx;
        }
        if (ready == 0 || (pfd.revents & POLLIN) == 0) {
            // Quiet line: a complete image that stays quiet ends the reception.
            if (size != parsedSize) {
                parsedSize = size;
                parsedComplete = ParseRomImage(rx.bytes.data(), size).hasTables;
            }
            const bool quietLongEnough = Clock::now() - rx.lastByte >= kCompleteGrace;
            if (expectSize != 0 && size >= expectSize && quietLongEnough) {
                rx.reason = StopReason::kTarget;
                return rx;
            }
            if (expectSize == 0 && parsedComplete && quietLongEnough) {
                rx.reason = StopReason::kComplete;
                return rx;
            }
            if (ready > 0) std::this_thread::sleep_for(kQuiet);  // POLLHUP without data
            continue;
        }
        const std::size_t want = std::min({allowance, sizeof chunk, readLimit - size});
        const ssize_t got = read(line.Master(), chunk, want);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            rx.reason = StopReason::kLineError;
            rx.lineError = errno;
            return rx;
        }
        const Clock::time_point now = Clock::now();
        if (rx.bytes.empty()) rx.firstByte = now;
        rx.lastByte = lastActivity = now;
        rx.bytes.insert(rx.bytes.end(), chunk, chunk + got);
        pacer.Consume(static_cast<std::size_t>(got));
    }
}

}  // namespace kw::sim
