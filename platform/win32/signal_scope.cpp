#include <windows.h>

#include <csignal>

#include "platform/signal_scope.h"

namespace kw {

namespace {

SignalHandler g_handler = nullptr;
// Set once the scope ends, so that a closing console waits for the clean-up.
HANDLE g_ended = nullptr;

// The console's end events as the signals a POSIX shell would report.
int SignalOf(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return SIGINT;
        case CTRL_BREAK_EVENT:
            return SIGBREAK;
        default:  // the console closed, logoff, shutdown: a hang-up
            return 1;
    }
}

// Runs on a thread of its own. For a closing console the process ends when
// this returns, so it waits (Windows allows about 5 s) for the clean-up.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (g_handler != nullptr) g_handler(SignalOf(event));
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && g_ended != nullptr)
        ::WaitForSingleObject(g_ended, 4500);
    return TRUE;
}

}  // namespace

// Windows has no broken-pipe signal: a failed write says so instead.
SignalScope::SignalScope(SignalHandler handler, BrokenPipe) {
    g_handler = handler;
    g_ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

SignalScope::~SignalScope() {
    if (g_ended != nullptr) ::SetEvent(g_ended);
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "Ctrl-C";
        case SIGBREAK:
            return "Ctrl-Break";
        default:
            return "the console closing";
    }
}

}  // namespace kw
