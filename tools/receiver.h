#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <vector>

#include "line_pacer.h"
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

// Reads one line, reception after reception. With --repeat an image ends
// where its own length says and the bytes behind it start the next reception,
// so images sent back to back are told apart; otherwise a reception ends once
// a whole image (or, with --expect, as many bytes as expected) arrived and the
// line stays quiet, so trailing bytes are seen.
class Receiver {
  public:
    Receiver(PtyLine& line, const SimOptions& options, std::size_t expectSize);

    // Reads until one of the stop conditions, with the options' faults; `stop`
    // is set by signals.
    Reception Next(const volatile std::sig_atomic_t& stop);

  private:
    // Ends `rx` at `imageEnd`, keeping the bytes behind it for the next reception.
    Reception Cut(Reception rx, std::size_t imageEnd);

    PtyLine& m_line;
    const SimOptions& m_options;
    std::size_t m_expectSize;  // 0: no expected size
    LinePacer m_pacer;
    std::size_t m_readLimit;            // reading stops for good at a fault limit or the count
    std::vector<std::uint8_t> m_queue;  // read from the line, not yet delivered
    std::size_t m_taken = 0;            // bytes read from the line, all receptions together
    Reception m_carried;                // delivered behind the last image's end
};

}  // namespace kw::sim
