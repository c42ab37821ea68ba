/*
 * Installs one handler for interrupt, termination, hangup, quit and, when asked, broken pipe
 * signals for the life of a SignalScope. Each previous action is saved in file-level state and
 * restored on destruction. SignalName gives each signal a readable name.
 */
#include "platform/signal_scope.h"

#include <csignal>
#include <iterator>

namespace kw {

namespace {

// SIGPIPE stays last, so leaving it alone means installing one fewer.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
struct sigaction g_previous[std::size(kSignals)];
std::size_t g_installed = 0;

}  // namespace

SignalScope::SignalScope(SignalHandler handler, BrokenPipe brokenPipe) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Restarted calls are fine: every long wait of ours is bounded and looks at
    // its cancel flag.
    action.sa_flags = SA_RESTART;
    g_installed = std::size(kSignals) - (brokenPipe == BrokenPipe::kHandle ? 0 : 1);
    for (std::size_t i = 0; i < g_installed; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
}

SignalScope::~SignalScope() {
    for (std::size_t i = 0; i < g_installed; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    // Zeroed so that a second destruction restores nothing.
    g_installed = 0;
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "Ctrl-C (SIGINT)";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP (the terminal closed)";
        case SIGQUIT:
            return "SIGQUIT";
        case SIGPIPE:
            return "SIGPIPE (the reader of the output went away)";
        default:
            return "a signal";
    }
}

}  // namespace kw
