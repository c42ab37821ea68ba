#pragma once

namespace kw {

// Runs on whatever thread the system delivers the signal on: lock-free
// stores and async-signal-safe calls only.
using SignalHandler = void (*)(int signal);

// While it lives, the catchable ends of the program reach `handler` instead
// of killing it, so that the port is put back first: SIGINT, SIGTERM, SIGHUP
// and SIGQUIT (plus SIGPIPE when asked) on POSIX; Ctrl-C, Ctrl-Break (as
// SIGBREAK) and a closing console (as 1, a hang-up) on Windows, where a
// closing console waits up to 4.5 s for the scope to end. Destruction puts
// the previous handlers back. One scope at a time.
class SignalScope {
  public:
    enum class BrokenPipe { kDefault, kHandle };

    explicit SignalScope(SignalHandler handler, BrokenPipe brokenPipe = BrokenPipe::kDefault);
    ~SignalScope();
    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;
};

// The signal as the user would know it: "SIGTERM", "Ctrl-C (SIGINT)"; on
// Windows what the console did ("the console closing").
const char* SignalName(int signal);

// What a shell reports for a program that a signal ended.
constexpr int ExitStatusForSignal(int signal) { return 128 + signal; }

}  // namespace kw
