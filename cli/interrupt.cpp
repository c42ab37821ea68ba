#include "interrupt.h"

#include <atomic>
#include <csignal>
#include <thread>

namespace kw::cli {

namespace {

volatile std::sig_atomic_t g_signal = 0;
std::atomic<CLoaderEngine*> g_engines[CancelOnInterrupt::kMaxEngines];
// Handlers running now; an engine leaves its slot only once none is.
std::atomic<int> g_inHandler{0};
static_assert(std::atomic<CLoaderEngine*>::is_always_lock_free, "used in a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

// Runs on whatever thread the signal comes on: lock-free stores only.
void NoteInterrupt(int signal) {
    g_inHandler.fetch_add(1);
    if (g_signal == 0) g_signal = signal;
    for (auto& slot : g_engines)
        if (CLoaderEngine* engine = slot.load()) engine->RequestCancel();
    g_inHandler.fetch_sub(1);
}

}  // namespace

InterruptGuard::InterruptGuard() : m_scope(NoteInterrupt, SignalScope::BrokenPipe::kHandle) {}

bool InterruptGuard::Interrupted() { return g_signal != 0; }

int InterruptGuard::ExitStatus() { return ExitStatusForSignal(g_signal); }

std::string InterruptGuard::Cause() {
    return g_signal == 0 ? std::string() : std::string("interrupted by ") + SignalName(g_signal);
}

std::string MessageCause(const std::string& detail, const std::string& pending) {
    if (!detail.empty()) return detail;
    return pending.empty() ? InterruptGuard::Cause() : pending;
}

CancelOnInterrupt::CancelOnInterrupt(CLoaderEngine& engine) {
    for (auto& slot : g_engines) {
        CLoaderEngine* empty = nullptr;
        if (slot.compare_exchange_strong(empty, &engine)) {
            m_slot = &slot;
            break;
        }
    }
    if (g_signal != 0) engine.RequestCancel();
}

// A handler interrupting this very thread has ended before we run again, so
// the wait only covers one on another thread (a few instructions).
CancelOnInterrupt::~CancelOnInterrupt() {
    if (!m_slot) return;
    m_slot->store(nullptr);
    while (g_inHandler.load() != 0) std::this_thread::yield();
}

}  // namespace kw::cli
