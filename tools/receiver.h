#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <vector>

#include "pty_line.h"
#include "sim_options.h"

namespace kw::sim {

enum class StopReason {
    kComplete,   // a whole image arrived and the line went quiet
    kTarget,     // as many bytes as --bytes or --expect asked for
    kIdle,       // nothing arrived within the idle timeout
    kSignal,     // SIGINT or SIGTERM
    kHungUp,     // --hangup-after closed the line
    kLineError,  // reading the line failed
};

const char* StopReasonName(StopReason reason);

struct Reception {
    std::vector<std::uint8_t> bytes;
    StopReason reason = StopReason::kIdle;
    int lineError = 0;  // errno when reason is kLineError
    // Whether the port's settings were as found once the loader let go of
    // it; none when that could not be seen (line closed, loader still on it).
    std::optional<bool> settingsAsFound;
    std::string leftLockFile;           // a lock file the loader did not remove
    std::optional<bool> leftExclusive;  // the port still marked exclusive
    std::chrono::steady_clock::time_point firstByte;
    std::chrono::steady_clock::time_point lastByte;
    std::chrono::system_clock::time_point lastByteWall;  // for timing against other programs
    double Seconds() const;                              // first byte to last byte
};

// Reads the line until one of the stop conditions, with the options' faults.
// Once `expectSize` bytes (0: no such size) arrived and the line stays quiet,
// the reception ends; `stop` is set by signals.
Reception Receive(PtyLine& line, const SimOptions& options, std::size_t expectSize,
                  const volatile std::sig_atomic_t& stop);

}  // namespace kw::sim
