/*
 * Measures the send rate over a sliding window of samples, and turns sent and total bytes into the
 * percent, the time left and the progress line built from them.
 */
#include "serial/core/transfer_rate.h"

#include <cstdio>

namespace kw {

namespace {

constexpr auto kRateWindow = std::chrono::seconds(2);
constexpr double kKiB = 1024.0;

}  // namespace

void RateMeter::Start(Clock::time_point now) { m_samples.assign(1, {now, 0}); }

double RateMeter::Rate(std::uint64_t sent, Clock::time_point now) {
    if (m_samples.empty()) m_samples.emplace_back(now, 0);
    m_samples.emplace_back(now, sent);
    while (m_samples.size() > 2 && now - m_samples[1].first > kRateWindow) m_samples.pop_front();
    const auto& [since, bytes] = m_samples.front();
    const double seconds = std::chrono::duration<double>(now - since).count();
    // Example: 0 bytes at 0 s and 4096 at 2 s give 2048 bytes/s; no time elapsed gives 0.
    return seconds > 0 ? static_cast<double>(m_samples.back().second - bytes) / seconds : 0.0;
}

std::string TimeLeftText(double remaining, double rate) {
    if (!(rate > 0)) return "--:-- left";
    // Rounds to whole seconds: 100 bytes at 30 bytes/s is 3.33 s, so "0:03 left".
    const long total = static_cast<long>(remaining / rate + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld left", total / 60, total % 60);
    return text;
}

int TransferPercent(std::uint64_t sent, std::uint64_t total) {
    if (total == 0 || sent >= total) return 100;
    return static_cast<int>(sent * 100 / total);
}

std::string TransferProgressText(std::uint64_t sent, std::uint64_t total, double rate) {
    const double remaining = static_cast<double>(total > sent ? total - sent : 0);
    char text[96];
    std::snprintf(text, sizeof text, "%3d%%  %.1f/%.1f KiB  %.1f KiB/s  %s",
                  TransferPercent(sent, total), static_cast<double>(sent) / kKiB,
                  static_cast<double>(total) / kKiB, rate / kKiB,
                  TimeLeftText(remaining, rate).c_str());
    return text;
}

}  // namespace kw
