#include <windows.h>

#include <csignal>

#include "interrupt.h"

namespace kw::cli {

namespace {

// Set once the port has been put back, so that a closing console waits for it.
HANDLE g_cleanedUp = nullptr;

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
    NoteInterrupt(SignalOf(event));
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && g_cleanedUp != nullptr)
        ::WaitForSingleObject(g_cleanedUp, 4500);
    return TRUE;
}

}  // namespace

InterruptGuard::InterruptGuard() {
    g_cleanedUp = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptGuard::~InterruptGuard() {
    if (g_cleanedUp != nullptr) ::SetEvent(g_cleanedUp);
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

}  // namespace kw::cli
