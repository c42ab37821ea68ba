#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "platform/signal_scope.h"
#include "serial/loader_engine.h"

namespace kw::cli {

// Turns every catchable end of the program into a cancel request for the
// engine, so that the download stops, the port is put back and its lock let go
// before we exit: Ctrl-C, SIGTERM, SIGHUP (terminal closed), SIGQUIT and
// SIGPIPE (a reader of our output gone) on POSIX; Ctrl-C, Ctrl-Break and
// closing the console on Windows. A second signal changes nothing.
class InterruptGuard {
  public:
    InterruptGuard();

    static bool Interrupted();
    // 128 + the number of the first signal, as a shell reports a killed program.
    static int ExitStatus();
    // What interrupted, for a message's detail: "interrupted by SIGTERM";
    // empty before an interrupt.
    static std::string Cause();

  private:
    SignalScope m_scope;
};

// The cause to show under a message: its own detail, else the one waiting
// for it (a failed open's), else what interrupted, if anything did.
std::string MessageCause(const std::string& detail, const std::string& pending);

// While it lives, an interrupt cancels `engine`'s download. Several may live
// at once, one per engine (up to kMaxEngines), on any threads: one interrupt
// cancels them all.
class CancelOnInterrupt {
  public:
    static constexpr std::size_t kMaxEngines = 64;

    explicit CancelOnInterrupt(CLoaderEngine& engine);
    ~CancelOnInterrupt();  // waits for a handler that may still be using the engine
    CancelOnInterrupt(const CancelOnInterrupt&) = delete;
    CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;

  private:
    std::atomic<CLoaderEngine*>* m_slot = nullptr;
};

}  // namespace kw::cli
