/*
 * Measures bytes per second over a sliding window of (time, bytes) samples and formats the time
 * left as minutes and seconds.
 */
#include "rate_meter.h"

#include <cstdio>

namespace kw::cli {

namespace {

constexpr auto kRateWindow = std::chrono::seconds(2);

}  // namespace

void RateMeter::Start() { m_samples.assign(1, {Clock::now(), 0}); }

double RateMeter::Rate(std::uint64_t sent) {
    const Clock::time_point now = Clock::now();
    if (m_samples.empty()) m_samples.emplace_back(now, 0);
    m_samples.emplace_back(now, sent);
    while (m_samples.size() > 2 && now - m_samples[1].first > kRateWindow) m_samples.pop_front();
    const auto& [since, bytes] = m_samples.front();
    const double seconds = std::chrono::duration<double>(now - since).count();
    return seconds > 0 ? static_cast<double>(m_samples.back().second - bytes) / seconds : 0.0;
}

std::string TimeLeftText(double remaining, double rate) {
    if (!(rate > 0)) return "--:-- left";
    const long total = static_cast<long>(remaining / rate + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld left", total / 60, total % 60);
    return text;
}

}  // namespace kw::cli
