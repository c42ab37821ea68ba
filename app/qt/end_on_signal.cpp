#include "app/qt/end_on_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kw {

namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_signal = 0;

// Async-signal-safe: a flag and one byte down the pipe.
void OnSignal(int signal) {
    if (g_signal == 0) g_signal = signal;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

EndOnSignal::EndOnSignal(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal)) {
    g_signal = 0;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // signals keep their defaults
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &EndOnSignal::OnReadable);
    m_scope = std::make_unique<SignalScope>(OnSignal);
}

EndOnSignal::~EndOnSignal() {
    if (!m_notifier) return;
    m_scope.reset();
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

int EndOnSignal::Received() { return g_signal; }

void EndOnSignal::OnReadable() {
    char bytes[64];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    // A second signal changes nothing: the dialog is already on its way out.
    if (m_told) return;
    m_told = true;
    m_onSignal(g_signal);
}

}  // namespace kw
