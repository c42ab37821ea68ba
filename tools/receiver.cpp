#include "receiver.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <thread>
#include <utility>

#include "image/rom_parser.h"

namespace kw::sim {

namespace {

using Clock = LinePacer::Clock;
using Seconds = std::chrono::duration<double>;

constexpr auto kQuiet = std::chrono::milliseconds(20);           // a quiet line's poll slice
constexpr auto kCompleteGrace = std::chrono::milliseconds(250);  // catches trailing bytes
constexpr std::size_t kReadSize = 4096;
// What the device buffers between the wire and the line-paced delivery, 4 KB:
// it evens out the pseudo-terminal's refills, which come in bursts with gaps
// of several ms that a real line does not have.
constexpr std::size_t kReadAhead = 4096;

// Reading the line stops for good at the first fault limit or the count.
std::size_t ReadLimit(const SimOptions& options) {
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    for (const std::optional<std::size_t>& bound :
         {options.stallAfter, options.hangupAfter, options.byteTarget})
        if (bound) limit = std::min(limit, *bound);
    return limit;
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

Receiver::Receiver(PtyLine& line, const SimOptions& options, std::size_t expectSize)
    : m_line(line),
      m_options(options),
      m_expectSize(expectSize),
      m_pacer(options.lineRate),
      m_readLimit(ReadLimit(options)) {}

Reception Receiver::Cut(Reception rx, std::size_t imageEnd) {
    // What lies behind the end arrived with the image's last bytes.
    m_carried.bytes.assign(rx.bytes.begin() + static_cast<std::ptrdiff_t>(imageEnd),
                           rx.bytes.end());
    if (!m_carried.bytes.empty()) {
        m_carried.firstByte = m_carried.lastByte = rx.lastByte;
        m_carried.lastByteWall = rx.lastByteWall;
    }
    rx.bytes.resize(imageEnd);
    rx.reason = StopReason::kComplete;
    return rx;
}

Reception Receiver::Next(const volatile std::sig_atomic_t& stop) {
    Reception rx = std::exchange(m_carried, Reception{});
    const auto idleTimeout =
        std::chrono::duration_cast<Clock::duration>(Seconds(m_options.idleTimeout));
    const std::size_t readAhead = m_pacer.Paced() ? kReadAhead : kReadSize;
    Clock::time_point lastActivity = Clock::now();
    std::uint8_t chunk[kReadSize];

    auto deliver = [this, &rx, &lastActivity](std::size_t count) {
        if (count == 0) return;
        const Clock::time_point now = Clock::now();
        if (rx.bytes.empty()) rx.firstByte = now;
        rx.lastByte = lastActivity = now;
        rx.lastByteWall = std::chrono::system_clock::now();
        rx.bytes.insert(rx.bytes.end(), m_queue.begin(),
                        m_queue.begin() + static_cast<std::ptrdiff_t>(count));
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count));
    };
    auto end = [&rx](StopReason reason) {
        rx.reason = reason;
        return rx;
    };

    for (;;) {
        if (stop) return end(StopReason::kSignal);
        const std::size_t due = std::min(m_pacer.Allowance(), m_queue.size());
        deliver(due);
        if (m_pacer.Paced()) {
            m_pacer.Consume(due);
            if (m_queue.empty()) m_pacer.Idle();
        }

        const std::size_t size = rx.bytes.size();
        const std::optional<std::size_t> imageEnd = DeclaredImageSize(rx.bytes.data(), size);
        if (m_options.repeat && imageEnd && size >= *imageEnd) return Cut(std::move(rx), *imageEnd);
        if (m_options.byteTarget && size >= *m_options.byteTarget) return end(StopReason::kTarget);
        if (m_options.hangupAfter && m_taken >= *m_options.hangupAfter) {
            deliver(m_queue.size());  // what the device had taken before the line dropped
            m_line.Close();
            return end(StopReason::kHungUp);
        }
        if (Clock::now() - lastActivity > idleTimeout) return end(StopReason::kIdle);

        const Clock::duration wait =
            m_queue.empty() ? Clock::duration(kQuiet)
                            : std::min<Clock::duration>(kQuiet, m_pacer.UntilNextByte());
        if (m_taken >= m_readLimit || m_queue.size() >= readAhead) {
            // Stalled, or the device's buffer is full: the line stays open.
            std::this_thread::sleep_for(wait);
            continue;
        }
        pollfd pfd{m_line.Master(), POLLIN, 0};
        const int ready = WaitReadable(pfd, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            rx.lineError = errno;
            return end(StopReason::kLineError);
        }
        if (ready == 0 || (pfd.revents & POLLIN) == 0) {
            if (!m_queue.empty()) continue;  // time for the next paced byte
            // Quiet line: a complete image that stays quiet ends the reception.
            const bool quietLongEnough = Clock::now() - rx.lastByte >= kCompleteGrace;
            if (m_expectSize != 0 && size >= m_expectSize && quietLongEnough)
                return end(StopReason::kTarget);
            if (m_expectSize == 0 && imageEnd && size >= *imageEnd && quietLongEnough)
                return end(StopReason::kComplete);
            if (ready > 0) std::this_thread::sleep_for(kQuiet);  // POLLHUP without data
            continue;
        }
        const std::size_t want =
            std::min({sizeof chunk, readAhead - m_queue.size(), m_readLimit - m_taken});
        const ssize_t got = read(m_line.Master(), chunk, want);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            rx.lineError = errno;
            return end(StopReason::kLineError);
        }
        if (m_queue.empty() && m_pacer.Paced()) m_pacer.Idle();
        m_queue.insert(m_queue.end(), chunk, chunk + got);
        m_taken += static_cast<std::size_t>(got);
        lastActivity = Clock::now();
    }
}

}  // namespace kw::sim
