#pragma once

// The system calls of the POSIX backend, behind one thin seam so that tests can
// make any of them fail. Each returns what the system call returns (-1 with
// errno set on failure).

#include <poll.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kw::posix {

// Line-status counters of a UART (TIOCGICOUNT on Linux).
struct LineCounters {
    int brk = 0;
    int frame = 0;
    int overrun = 0;
    int parity = 0;
    int bufOverrun = 0;
};

class SysCalls {
  public:
    virtual ~SysCalls() = default;
    virtual int Open(const char* path, int flags);
    virtual int Close(int fd);
    virtual ssize_t Write(int fd, const void* data, std::size_t size);
    virtual int Poll(struct pollfd* fds, nfds_t count, int timeoutMs);
    virtual int Flock(int fd, int operation);
    // TIOCEXCL (on) or TIOCNXCL (off).
    virtual int SetExclusive(int fd, bool on);
    // TIOCOUTQ: bytes still in the driver's output queue.
    virtual int OutQueue(int fd, int& count);
    // TIOCGICOUNT; -1 with ENOTTY or EINVAL where the driver has none (a pty).
    virtual int GetCounters(int fd, LineCounters& counters);
    virtual int Drain(int fd);
    // tcflush(TCOFLUSH): drops output not yet transmitted.
    virtual int DiscardOutput(int fd);
    virtual int GetAttr(int fd, struct termios& record);
    virtual int SetAttr(int fd, const struct termios& record);
    // The kernel's termios2 record (TCGETS2 / TCSETS2), t2::Size() bytes;
    // -1 with ENOTTY where the platform has none.
    virtual int GetAttr2(int fd, std::uint8_t* record);
    virtual int SetAttr2(int fd, const std::uint8_t* record);
    virtual void Sleep(std::chrono::microseconds duration);
};

// The real calls.
SysCalls& RealSysCalls();

}  // namespace kw::posix
