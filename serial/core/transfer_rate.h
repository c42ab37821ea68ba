#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace kw {

// Bytes/s over the last 2 s: the driver's buffer takes the first chunks at
// once, so the rate since the start would overstate the line.
class RateMeter {
  public:
    using Clock = std::chrono::steady_clock;

    void Start() { Start(Clock::now()); }
    void Start(Clock::time_point now);
    // Notes that `sent` bytes have gone so far; the rate in bytes/s.
    double Rate(std::uint64_t sent) { return Rate(sent, Clock::now()); }
    double Rate(std::uint64_t sent, Clock::time_point now);

  private:
    std::deque<std::pair<Clock::time_point, std::uint64_t>> m_samples;  // time, bytes sent
};

// "m:ss left" for `remaining` bytes at `rate` bytes/s; "--:-- left" before
// there is a rate.
std::string TimeLeftText(double remaining, double rate);

// The percentage every view of a transfer shows: whole percent of the bytes,
// rounded down, so 100 only once all are sent; 100 for nothing to send.
int TransferPercent(std::uint64_t sent, std::uint64_t total);

// One line on a running transfer, as both the command line's bar and the
// dialog's status show it: "42%  50.0/120.0 KiB  5.6 KiB/s  0:13 left".
// `rate` in bytes/s, 0 before there is one.
std::string TransferProgressText(std::uint64_t sent, std::uint64_t total, double rate);

}  // namespace kw
