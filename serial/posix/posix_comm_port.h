#pragma once

// The POSIX termios backend of CommPort.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "serial/comm_port.h"
#include "serial/posix/sys_calls.h"

namespace kw::posix {

struct PortOptions {
    // Where UUCP lock files are looked for and ours is created (the first
    // writable one).
    std::vector<std::string> lockDirs = {"/run/lock", "/var/lock"};
    // The system calls; nullptr for the real ones. Must outlive the opener
    // and every port it opened.
    SysCalls* sys = nullptr;
    // FlushFileBuffers gives up this long after three line times of what was
    // queued when it began.
    std::chrono::milliseconds flushGrace{2000};
};

// Opens a device: realpath, UUCP lock file, open(O_WRONLY | O_NOCTTY |
// O_NONBLOCK | O_CLOEXEC), flock(LOCK_EX | LOCK_NB), TIOCEXCL, and reads the
// record that it will put back on close if the port was left changed. Probe
// does the same checks without creating a lock file and lets go at once.
std::unique_ptr<CommPortOpener> MakePosixPortOpener(PortOptions options = {});

}  // namespace kw::posix
