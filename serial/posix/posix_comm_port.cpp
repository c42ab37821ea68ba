/*
 * Implements CommPort over a termios device, with every system call going through the SysCalls
 * seam. PosixPortOpener resolves the path, takes the UUCP lock file, opens without blocking, reads
 * the line record through the termios2 codec or else plain termios, and takes flock and TIOCEXCL.
 * PosixCommPort then owns the fd, the record found at open and the PortLock. Writes loop over
 * non-blocking write and poll, and waits sample the TIOCOUTQ queue, each feeding a StallWatch that
 * ends them with ETIMEDOUT. Close puts the original record back, closes the fd and only then
 * releases the lock file.
 */
#include "serial/posix/posix_comm_port.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "serial/core/line_timing.h"
#include "serial/posix/port_lock.h"
#include "serial/posix/termios_codec.h"
#include "serial/core/stall_watch.h"

namespace kw::posix {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// O_NONBLOCK makes a full driver queue return EAGAIN, which WriteFile turns into a poll wait.
constexpr int kOpenFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// The longest sleep between two looks at the output queue.
constexpr microseconds kMaxPollSleep{20000};
// The shortest queue nap, so a queue of a few bytes at a high rate does not spin.
constexpr microseconds kMinPollSleep{500};
// The longest a blocked write goes without looking at the cancel flag.
constexpr microseconds kCancelPoll{100000};

class PosixCommPort final : public CommPort {
  public:
    PosixCommPort(SysCalls& sys, int fd, const RecordCodec& codec,
                  std::vector<std::uint8_t> original, PortLock lock, bool exclusive,
                  milliseconds flushGrace)
        : m_sys(sys),
          m_fd(fd),
          m_codec(codec),
          m_original(std::move(original)),
          m_lock(std::move(lock)),
          m_exclusive(exclusive),
          m_flushGrace(flushGrace) {
        // The rate of the record found at open paces queue naps and the flush limit until
        // SetCommState succeeds.
        m_rate = m_codec.Decode(m_original.data()).rate;
        // The counters read now are the baseline for LineEvents; a driver without them, such as a
        // pty, leaves m_haveCounters false and LineEvents then reports nothing.
        m_haveCounters = m_sys.GetCounters(m_fd, m_lineSeen) == 0;
    }

    ~PosixCommPort() override { Close(); }

    PosixCommPort(const PosixCommPort&) = delete;
    PosixCommPort& operator=(const PosixCommPort&) = delete;

    bool GetCommState(DCB& dcb) override {
        std::vector<std::uint8_t> record(m_codec.Size());
        if (m_codec.Get(m_sys, m_fd, record.data()) < 0) return Fail(errno);
        const LineFields f = m_codec.Decode(record.data());
        dcb.BaudRate = f.rate;
        dcb.ByteSize = f.byteSize;
        dcb.Parity = f.parity;
        dcb.StopBits = f.stopBits;
        dcb.fBinary = f.rawOutput ? 1 : 0;
        // native is the codec's Kind byte followed by the raw record, 1 + Size() bytes, which
        // SetCommState checks before using it.
        dcb.native.assign(1, m_codec.Kind());
        dcb.native.insert(dcb.native.end(), record.begin(), record.end());
        return true;
    }

    bool SetCommState(const DCB& dcb) override {
        const std::size_t size = m_codec.Size();
        // A record from another codec or of the wrong length is refused with EINVAL, since its
        // bytes would not fit this port's layout.
        if (dcb.native.size() != size + 1 || dcb.native[0] != m_codec.Kind()) return Fail(EINVAL);
        // The record starts as the one read earlier, so settings the DCB does not carry are kept
        // while Encode changes the five fields.
        std::vector<std::uint8_t> record(dcb.native.begin() + 1, dcb.native.end());
        LineFields want;
        want.rate = dcb.BaudRate;
        want.byteSize = dcb.ByteSize;
        want.parity = dcb.Parity;
        want.stopBits = dcb.StopBits;
        want.rawOutput = dcb.fBinary != 0;
        // Cleared so an Encode that fails without setting errno is still reported, as EINVAL.
        errno = 0;
        if (!m_codec.Encode(record.data(), want)) return Fail(errno ? errno : EINVAL);

        // What the port has now, put back if the driver does not take ours.
        std::vector<std::uint8_t> before(size);
        // If the current record cannot be read, a failed change is reported with nothing put back.
        const bool haveBefore = m_codec.Get(m_sys, m_fd, before.data()) == 0;
        auto rollback = [&](int err) {
            if (haveBefore) m_codec.Set(m_sys, m_fd, before.data());
            return Fail(err);
        };
        if (m_codec.Set(m_sys, m_fd, record.data()) < 0) return rollback(errno);
        std::vector<std::uint8_t> after(size);
        if (m_codec.Get(m_sys, m_fd, after.data()) < 0) return rollback(errno);
        // A driver may accept a record yet round the rate or drop a field; reading it back and
        // comparing catches that, and the port is put back.
        if (!m_codec.Matches(after.data(), want)) return rollback(EINVAL);
        // m_rate follows what the driver took, not what was asked.
        m_rate = m_codec.Decode(after.data()).rate;
        return true;
    }

    bool GetCommMask(std::uint32_t& mask) override {
        mask = m_mask;
        return true;
    }

    // The mask is only stored: it filters what WaitCommEvent and LineEvents report, and 0 makes
    // WaitCommEvent fail with EINVAL.
    bool SetCommMask(std::uint32_t mask) override {
        m_mask = mask;
        return true;
    }

    bool SetupComm(std::uint32_t inQueue, std::uint32_t outQueue) override {
        // Recommendations only; POSIX has no such call.
        m_inQueue = inQueue;
        m_outQueue = outQueue;
        return true;
    }

    bool WriteFile(const std::uint8_t* data, std::uint32_t size, std::uint32_t& written,
                   const LineWait& wait) override {
        // written counts the bytes taken even on failure, so a caller sees how far a cancelled or
        // stalled write got.
        written = 0;
        StallWatch watch(wait.stallLimit);
        while (written < size) {
            if (wait.Cancelled()) return Fail(ECANCELED);
            const ssize_t n = m_sys.Write(m_fd, data + written, size - written);
            if (n > 0) {
                written += static_cast<std::uint32_t>(n);
                // Each accepted chunk tells the watch that the line is moving.
                watch.Accepted();
                continue;
            }
            // EINTR retries at once; a return of 0, EAGAIN or EWOULDBLOCK falls through to wait
            // for room.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Fail(errno);
            if (!WaitWritable(watch, wait)) return false;
        }
        return true;
    }

    bool WaitCommEvent(std::uint32_t& events, const LineWait& wait) override {
        events = 0;
        if (m_mask == 0) return Fail(EINVAL);
        StallWatch watch(wait.stallLimit);
        if (!WaitQueueEmpty(watch, wait, events, true)) return false;
        // events holds only masked bits, so a break ends the wait before the queue empties and
        // EV_TXEMPTY is not reported with it.
        if (events != 0) return true;  // a break or line error came first
        // tcdrain runs only once the queue reads empty, so it does not block on a stuck line.
        if (!Drain()) return false;
        // Events that came during the drain are added, and EV_TXEMPTY is reported only when the
        // mask has it.
        events = (LineEvents() | EV_TXEMPTY) & m_mask;
        return true;
    }

    bool FlushFileBuffers() override {
        int queued = 0;
        if (m_sys.OutQueue(m_fd, queued) < 0) return Fail(errno);
        // Example: 1000 bytes queued with the default 2000 ms grace gives 2000 ms plus three
        // LineTime(1000, m_rate); a negative count is taken as 0.
        StallWatch watch(m_flushGrace +
                         3 * LineTime(static_cast<std::uint64_t>(std::max(queued, 0)), m_rate));
        std::uint32_t ignored = 0;
        // Line events are not watched here, and tcdrain runs only after the queue has emptied.
        return WaitQueueEmpty(watch, LineWait{}, ignored, false) && Drain();
    }

    bool PurgeComm() override {
        // TCOFLUSH drops output only; the port is opened write-only.
        if (m_sys.DiscardOutput(m_fd) < 0) return Fail(errno);
        return true;
    }

    void SetTrace(PortTrace* trace) override { m_trace = trace; }

    int LastError() const override { return m_lastError; }

  private:
    bool Fail(int err) {
        m_lastError = err;
        return false;
    }

    // Until the port takes more; the queue is sampled meanwhile, since its
    // draining is the line's progress while nothing more fits.
    bool WaitWritable(StallWatch& watch, const LineWait& wait) {
        for (;;) {
            if (wait.Cancelled()) return Fail(ECANCELED);
            if (watch.Stalled()) return Fail(ETIMEDOUT);
            // poll takes whole milliseconds, so the nap is rounded up, e.g. 1.2 ms gives 2 ms, and
            // a short nap is not cut to 0.
            const auto nap = std::chrono::ceil<milliseconds>(watch.Nap(kCancelPoll)).count();
            struct pollfd p = {m_fd, POLLOUT, 0};
            const int r = m_sys.Poll(&p, 1, static_cast<int>(nap));
            if (r < 0) {
                if (errno == EINTR) continue;
                return Fail(errno);
            }
            // An error, hang-up or invalid fd is reported as EIO, which DeviceWentAway treats as
            // the device gone.
            if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return Fail(EIO);
            if (r > 0 && (p.revents & POLLOUT)) return true;
            int queued = 0;
            // On a timeout the queue sample shows whether the line still drains; a failed sample
            // is ignored.
            if (m_sys.OutQueue(m_fd, queued) == 0) Sampled(watch, queued);
        }
    }

    void Sampled(StallWatch& watch, int queued) {
        watch.Queued(queued);
        if (m_trace) m_trace->Trace("queue", queued);
    }

    // EV_BREAK / EV_ERR (within the mask) since the last look, which began at
    // the open: a break that came while the sender paused between chunks
    // counts as much as one during a write.
    std::uint32_t LineEvents() {
        if (!m_haveCounters) return 0;
        LineCounters now;
        if (m_sys.GetCounters(m_fd, now) < 0) return 0;
        std::uint32_t events = 0;
        // Any change in a counter since the last look counts, whatever its size.
        if (now.brk != m_lineSeen.brk) events |= EV_BREAK;
        if (now.frame != m_lineSeen.frame || now.overrun != m_lineSeen.overrun ||
            now.parity != m_lineSeen.parity || now.bufOverrun != m_lineSeen.bufOverrun)
            events |= EV_ERR;
        // Moving the baseline means each event is reported once.
        m_lineSeen = now;
        return events & m_mask;
    }

    // Polls TIOCOUTQ until it is 0 (a bare tcdrain can block for ever), or a
    // masked line event occurs (stored in `events`), or the line stalls, or
    // the wait is cancelled.
    bool WaitQueueEmpty(StallWatch& watch, const LineWait& wait, std::uint32_t& events,
                        bool watchLine) {
        for (;;) {
            // With watchLine false no counters are read, so their baseline stays where it was.
            events = watchLine ? LineEvents() : 0;
            if (events != 0) {
                if (m_trace) m_trace->Trace((events & EV_BREAK) ? "break" : "line-error", 0);
                return true;
            }
            int queued = 0;
            if (m_sys.OutQueue(m_fd, queued) < 0) {
                if (errno == EINTR) continue;
                return Fail(errno);
            }
            Sampled(watch, queued);
            // A count of zero or below ends the wait.
            if (queued <= 0) return true;
            if (wait.Cancelled()) return Fail(ECANCELED);
            if (watch.Stalled()) return Fail(ETIMEDOUT);
            // The nap follows LineTime of the queued bytes, clamped to 0.5 to 20 ms and passed
            // through watch.Nap, so a short queue at a high rate naps 0.5 ms while a long one naps
            // 20 ms.
            const microseconds nap = std::clamp(
                LineTime(static_cast<std::uint64_t>(queued), m_rate), kMinPollSleep, kMaxPollSleep);
            m_sys.Sleep(watch.Nap(nap));
        }
    }

    bool Drain() {
        for (;;) {
            // A tcdrain interrupted by a signal is simply repeated.
            if (m_sys.Drain(m_fd) == 0) return true;
            if (errno != EINTR) return Fail(errno);
        }
    }

    void Close() {
        if (m_fd < 0) return;
        // Whatever happened, the port is left as it was found.
        std::vector<std::uint8_t> now(m_codec.Size());
        // The record is written back only when it differs, so an untouched port gets no tcsetattr.
        if (m_codec.Get(m_sys, m_fd, now.data()) == 0 && now != m_original)
            m_codec.Set(m_sys, m_fd, m_original.data());
        // TIOCEXCL is cleared only if this port set it.
        if (m_exclusive) m_sys.SetExclusive(m_fd, false);
        m_sys.Close(m_fd);  // also lets go of the flock
        m_fd = -1;
        // The lock file goes after the fd is closed, so it covers the device to the end.
        m_lock.Release();
    }

    SysCalls& m_sys;
    int m_fd;
    const RecordCodec& m_codec;
    std::vector<std::uint8_t> m_original;
    PortLock m_lock;
    bool m_exclusive;
    milliseconds m_flushGrace;
    // Events WaitCommEvent may report; 0 until SetCommMask is called.
    std::uint32_t m_mask = 0;
    std::uint32_t m_inQueue = 0;
    std::uint32_t m_outQueue = 0;
    std::uint32_t m_rate = 0;
    bool m_haveCounters = false;
    // Counters at the last look, the baseline LineEvents compares against.
    LineCounters m_lineSeen;
    int m_lastError = 0;
    PortTrace* m_trace = nullptr;
};

class PosixPortOpener final : public CommPortOpener {
  public:
    explicit PosixPortOpener(PortOptions options)
        : m_options(std::move(options)), m_sys(m_options.sys ? *m_options.sys : RealSysCalls()) {}

    std::unique_ptr<CommPort> Open(const std::string& device, OpenFailure& failure) override {
        failure = OpenFailure{};
        failure.device = device;
        std::string real;
        // realpath failures such as ENOENT go into failure.osError before anything is locked.
        if (!RealPath(device, real, failure)) return nullptr;
        PortLock lock;
        // The lock name comes from the resolved path, so a symlink and its target share one lock
        // file.
        if (!lock.Acquire(m_options.lockDirs, LockFileName(real), failure)) return nullptr;
        Opened port;
        // If the open fails, lock goes out of scope and its destructor removes the lock file just
        // made.
        if (!OpenDevice(device, failure, port)) return nullptr;
        // A driver refusing TIOCEXCL is not an error; exclusive just records whether Close has it
        // to undo.
        const bool exclusive = m_sys.SetExclusive(port.fd, true) == 0;
        return std::make_unique<PosixCommPort>(m_sys, port.fd, *port.codec, std::move(port.record),
                                               std::move(lock), exclusive, m_options.flushGrace);
    }

    bool Probe(const std::string& device, OpenFailure& failure) override {
        failure = OpenFailure{};
        failure.device = device;
        std::string real;
        if (!RealPath(device, real, failure)) return false;
        // A lock held by this very process counts too, and no lock file is created.
        if (PortLock::HeldByOther(m_options.lockDirs, LockFileName(real), failure)) return false;
        Opened port;
        if (!OpenDevice(device, failure, port)) return false;
        // The flock taken by OpenDevice is let go at once, and the record read is dropped.
        m_sys.Flock(port.fd, LOCK_UN);
        m_sys.Close(port.fd);
        return true;
    }

  private:
    struct Opened {
        int fd = -1;
        const RecordCodec* codec = nullptr;
        std::vector<std::uint8_t> record;
    };

    static bool RealPath(const std::string& device, std::string& real, OpenFailure& failure) {
        char buffer[PATH_MAX];
        if (::realpath(device.c_str(), buffer) == nullptr) {
            failure.osError = errno;
            return false;
        }
        real = buffer;
        return true;
    }

    // Opens without blocking on modem lines and without ever creating a file,
    // checks that it is a terminal (reading its record) and takes the flock.
    bool OpenDevice(const std::string& device, OpenFailure& failure, Opened& port) {
        port.fd = m_sys.Open(device.c_str(), kOpenFlags);
        if (port.fd < 0) {
            failure.osError = errno;
            return false;
        }
        auto give_up = [&](int err) {
            failure.osError = err;
            m_sys.Close(port.fd);
            port.fd = -1;
            return false;
        };
        // A null Termios2Codec, or a Get failing with ENOTTY or EINVAL, falls back to plain
        // termios; any other error ends the open.
        port.codec = Termios2Codec();
        if (port.codec) {
            port.record.assign(port.codec->Size(), 0);
            if (port.codec->Get(m_sys, port.fd, port.record.data()) < 0) {
                if (errno != ENOTTY && errno != EINVAL) return give_up(errno);
                port.codec = nullptr;
            }
        }
        if (!port.codec) {
            port.codec = &TermiosCodec();
            port.record.assign(port.codec->Size(), 0);
            // A device that is not a terminal fails here, e.g. ENOTTY for a regular file, which
            // ClassifyOpenFailure reads as kNotSerial.
            if (port.codec->Get(m_sys, port.fd, port.record.data()) < 0) return give_up(errno);
        }
        if (m_sys.Flock(port.fd, LOCK_EX | LOCK_NB) < 0) {
            if (errno == EWOULDBLOCK || errno == EAGAIN) {
                // The holder pid comes from /proc/locks and is 0 when not found; EBUSY makes the
                // cause kHeld.
                failure.holderPid = FindFlockHolder(port.fd);
                return give_up(EBUSY);
            }
            // A file system without flock: the lock file and TIOCEXCL remain.
        }
        return true;
    }

    PortOptions m_options;
    SysCalls& m_sys;
};

}  // namespace

std::unique_ptr<CommPortOpener> MakePosixPortOpener(PortOptions options) {
    return std::make_unique<PosixPortOpener>(std::move(options));
}

}  // namespace kw::posix

namespace kw {

// Uses the real system calls with the default lock directories and flush grace.
std::unique_ptr<CommPortOpener> MakeSystemPortOpener() { return posix::MakePosixPortOpener(); }

}  // namespace kw
