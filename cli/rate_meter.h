#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace kw::cli {

// Bytes/s over the last 2 s: the driver's buffer takes the first chunks at
// once, so the rate since the start would overstate the line.
class RateMeter {
  public:
    void Start();
    // Notes that `sent` bytes have gone so far; the rate in bytes/s.
    double Rate(std::uint64_t sent);

  private:
    using Clock = std::chrono::steady_clock;
    std::deque<std::pair<Clock::time_point, std::uint64_t>> m_samples;  // time, bytes sent
};

// "m:ss left" for `remaining` bytes at `rate` bytes/s; "--:-- left" before
// there is a rate.
std::string TimeLeftText(double remaining, double rate);

}  // namespace kw::cli
