#pragma once

#include <chrono>
#include <thread>

namespace kw::test {

// Asks `done` every `tick` until it holds or `limit` has passed; whether it
// held. A hang becomes a failed check instead of a stuck test run.
template <typename Condition>
bool WaitUntil(Condition&& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds tick = std::chrono::milliseconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(tick);
    }
    return true;
}

}  // namespace kw::test
