#include "interrupt.h"

#include <atomic>
#include <csignal>

namespace kw::cli {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
std::atomic<CLoaderEngine*> g_engine{nullptr};
static_assert(std::atomic<CLoaderEngine*>::is_always_lock_free, "used in a signal handler");

using Handler = void (*)(int);
Handler g_previousInt = SIG_DFL;
Handler g_previousTerm = SIG_DFL;

// Runs on a thread of its own on Windows: only lock-free stores here.
void OnInterrupt(int) {
    g_interrupted = 1;
    if (CLoaderEngine* engine = g_engine.load()) engine->RequestCancel();
}

}  // namespace

InterruptGuard::InterruptGuard() {
    g_previousInt = std::signal(SIGINT, OnInterrupt);
    g_previousTerm = std::signal(SIGTERM, OnInterrupt);
}

InterruptGuard::~InterruptGuard() {
    std::signal(SIGINT, g_previousInt);
    std::signal(SIGTERM, g_previousTerm);
}

bool InterruptGuard::Interrupted() { return g_interrupted != 0; }

CancelOnInterrupt::CancelOnInterrupt(CLoaderEngine& engine) {
    g_engine.store(&engine);
    if (g_interrupted) engine.RequestCancel();
}

CancelOnInterrupt::~CancelOnInterrupt() { g_engine.store(nullptr); }

}  // namespace kw::cli
