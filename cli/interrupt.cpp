#include "interrupt.h"

#include <atomic>
#include <csignal>

namespace kw::cli {

namespace {

volatile std::sig_atomic_t g_signal = 0;
std::atomic<CLoaderEngine*> g_engine{nullptr};
static_assert(std::atomic<CLoaderEngine*>::is_always_lock_free, "used in a signal handler");

}  // namespace

void NoteInterrupt(int signal) {
    if (g_signal == 0) g_signal = signal;
    if (CLoaderEngine* engine = g_engine.load()) engine->RequestCancel();
}

bool InterruptGuard::Interrupted() { return g_signal != 0; }

int InterruptGuard::ExitStatus() { return 128 + g_signal; }

CancelOnInterrupt::CancelOnInterrupt(CLoaderEngine& engine) {
    g_engine.store(&engine);
    if (g_signal != 0) engine.RequestCancel();
}

CancelOnInterrupt::~CancelOnInterrupt() { g_engine.store(nullptr); }

}  // namespace kw::cli
