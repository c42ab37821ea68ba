/*
 * Forwards each SysCalls method to the one system or library call it wraps and returns that call's
 * result unchanged, so tests can derive from SysCalls and override the calls they want to fail.
 * RealSysCalls hands out one shared instance, built on first use.
 */
#include "serial/posix/sys_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "serial/posix/termios2.h"

#if defined(__linux__)
#include <linux/serial.h>
#endif

namespace kw::posix {

int SysCalls::Open(const char* path, int flags) { return ::open(path, flags); }

int SysCalls::Close(int fd) { return ::close(fd); }

ssize_t SysCalls::Write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

int SysCalls::Poll(struct pollfd* fds, nfds_t count, int timeoutMs) {
    return ::poll(fds, count, timeoutMs);
}

int SysCalls::Flock(int fd, int operation) { return ::flock(fd, operation); }

int SysCalls::SetExclusive(int fd, bool on) { return ::ioctl(fd, on ? TIOCEXCL : TIOCNXCL); }

int SysCalls::OutQueue(int fd, int& count) { return ::ioctl(fd, TIOCOUTQ, &count); }

int SysCalls::GetCounters(int fd, LineCounters& counters) {
#if defined(__linux__) && defined(TIOCGICOUNT)
    struct serial_icounter_struct icount = {};
    if (::ioctl(fd, TIOCGICOUNT, &icount) < 0) return -1;
    counters.brk = icount.brk;
    counters.frame = icount.frame;
    counters.overrun = icount.overrun;
    counters.parity = icount.parity;
    counters.bufOverrun = icount.buf_overrun;
    return 0;
#else
    (void)fd;
    (void)counters;
    errno = ENOTTY;
    return -1;
#endif
}

int SysCalls::Drain(int fd) { return ::tcdrain(fd); }

int SysCalls::DiscardOutput(int fd) { return ::tcflush(fd, TCOFLUSH); }

int SysCalls::GetAttr(int fd, struct termios& record) { return ::tcgetattr(fd, &record); }

int SysCalls::SetAttr(int fd, const struct termios& record) {
    // TCSANOW applies the record at once, without waiting for queued output to go out.
    return ::tcsetattr(fd, TCSANOW, &record);
}

int SysCalls::GetAttr2(int fd, std::uint8_t* record) { return t2::Get(fd, record); }

int SysCalls::SetAttr2(int fd, const std::uint8_t* record) { return t2::Set(fd, record); }

void SysCalls::Sleep(std::chrono::microseconds duration) { std::this_thread::sleep_for(duration); }

SysCalls& RealSysCalls() {
    // A function-local static is built once, on the first call, and lives until the program exits.
    static SysCalls real;
    return real;
}

}  // namespace kw::posix
