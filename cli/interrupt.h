#pragma once

#include "serial/loader_engine.h"

namespace kw::cli {

// Turns Ctrl-C (and SIGTERM) into a cancel request for the engine, so the
// download stops after its chunk and the port is put back before we exit.
class InterruptGuard {
  public:
    InterruptGuard();   // installs the handlers
    ~InterruptGuard();  // puts the previous handlers back
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    static bool Interrupted();
};

// While it lives, an interrupt cancels `engine`'s download.
class CancelOnInterrupt {
  public:
    explicit CancelOnInterrupt(CLoaderEngine& engine);
    ~CancelOnInterrupt();
    CancelOnInterrupt(const CancelOnInterrupt&) = delete;
    CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;
};

}  // namespace kw::cli
