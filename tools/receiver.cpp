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

constexpr auto kQuiet = std::chrono::milliseconds(20);           // a quiet line's poll slice
constexpr auto kCompleteGrace = std::chrono::milliseconds(250);  // catches trailing bytes
constexpr std::size_t kReadSize = 4096;
// What the device buffers between the wire and the line-paced delivery, 4 KB:
// it evens out the pseudo-terminal's refills, which come in bursts with gaps
// of several ms that a real line does not have.
constexpr std::size_t kReadAhead = 4096;

// Delivery no faster than the line: 10 bits a byte at `bitsPerSecond`. While
// bytes wait, the line is busy and the credit grows with time, so our own
// scheduling delays are caught up; while none wait, the line is idle and that
// time is lost, as on a wire.
class LinePacer {
  public:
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
    double m_bytesPerSecond;
    double m_credit = 1.0;
    Clock::time_point m_last;
};

std::size_t Smallest(std::size_t a, const std::optional<std::size_t>& b) {
    return b ? std::min(a, *b) : a;
}

// Waits up to `limit` for the line to become readable; the poll's result.
int WaitReadable(pollfd& pfd, Clock::duration limit) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count();
    const timespec timeout{static_cast<time_t>(ns / 1000000000),
                           static_cast<long>(ns % 1000000000)};
    return ppoll(&pfd, 1, &timeout, nullptr);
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
    // Reading the line stops for good at the first fault limit or the count.
    std::size_t readLimit = Smallest(std::numeric_limits<std::size_t>::max(), options.stallAfter);
    readLimit = Smallest(readLimit, options.hangupAfter);
    readLimit = Smallest(readLimit, options.byteTarget);
    const std::size_t readAhead = pacer.Paced() ? kReadAhead : kReadSize;

    std::vector<std::uint8_t> queue;  // read from the line, not yet delivered
    std::size_t taken = 0;            // bytes read from the line
    Clock::time_point lastActivity = Clock::now();
    std::size_t parsedSize = std::numeric_limits<std::size_t>::max();
    bool parsedComplete = false;
    std::uint8_t chunk[kReadSize];

    auto deliver = [&rx, &queue, &lastActivity](std::size_t count) {
        if (count == 0) return;
        const Clock::time_point now = Clock::now();
        if (rx.bytes.empty()) rx.firstByte = now;
        rx.lastByte = lastActivity = now;
        rx.lastByteWall = std::chrono::system_clock::now();
        rx.bytes.insert(rx.bytes.end(), queue.begin(),
                        queue.begin() + static_cast<std::ptrdiff_t>(count));
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count));
    };
    auto end = [&rx](StopReason reason) {
        rx.reason = reason;
        return rx;
    };

    for (;;) {
        if (stop) return end(StopReason::kSignal);
        const std::size_t due = std::min(pacer.Allowance(), queue.size());
        deliver(due);
        if (pacer.Paced()) {
            pacer.Consume(due);
            if (queue.empty()) pacer.Idle();
        }

        const std::size_t size = rx.bytes.size();
        if (options.byteTarget && size >= *options.byteTarget) return end(StopReason::kTarget);
        if (options.hangupAfter && taken >= *options.hangupAfter) {
            deliver(queue.size());  // what the device had taken before the line dropped
            line.Close();
            return end(StopReason::kHungUp);
        }
        if (Clock::now() - lastActivity > idleTimeout) return end(StopReason::kIdle);

        const Clock::duration wait = queue.empty()
                                         ? Clock::duration(kQuiet)
                                         : std::min<Clock::duration>(kQuiet, pacer.UntilNextByte());
        if (taken >= readLimit || queue.size() >= readAhead) {
            // Stalled, or the device's buffer is full: the line stays open.
            std::this_thread::sleep_for(wait);
            continue;
        }
        pollfd pfd{line.Master(), POLLIN, 0};
        const int ready = WaitReadable(pfd, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            rx.lineError = errno;
            return end(StopReason::kLineError);
        }
        if (ready == 0 || (pfd.revents & POLLIN) == 0) {
            if (!queue.empty()) continue;  // time for the next paced byte
            // Quiet line: a complete image that stays quiet ends the reception.
            if (size != parsedSize) {
                parsedSize = size;
                parsedComplete = ParseRomImage(rx.bytes.data(), size).hasTables;
            }
            const bool quietLongEnough = Clock::now() - rx.lastByte >= kCompleteGrace;
            if (expectSize != 0 && size >= expectSize && quietLongEnough)
                return end(StopReason::kTarget);
            if (expectSize == 0 && parsedComplete && quietLongEnough)
                return end(StopReason::kComplete);
            if (ready > 0) std::this_thread::sleep_for(kQuiet);  // POLLHUP without data
            continue;
        }
        const std::size_t want =
            std::min({sizeof chunk, readAhead - queue.size(), readLimit - taken});
        const ssize_t got = read(line.Master(), chunk, want);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            rx.lineError = errno;
            return end(StopReason::kLineError);
        }
        if (queue.empty() && pacer.Paced()) pacer.Idle();
        queue.insert(queue.end(), chunk, chunk + got);
        taken += static_cast<std::size_t>(got);
        lastActivity = Clock::now();
    }
}

}  // namespace kw::sim
