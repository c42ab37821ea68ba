#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kw {

// Communication events a wait reports, and the DCB's parity and stop-bit
// values: the Win32 values. Where <windows.h> came first they are its macros,
// with the same values.
#ifndef EV_TXEMPTY
inline constexpr std::uint32_t EV_TXEMPTY = 0x0004;
#endif
#ifndef EV_BREAK
inline constexpr std::uint32_t EV_BREAK = 0x0040;
#endif
#ifndef EV_ERR
inline constexpr std::uint32_t EV_ERR = 0x0080;
#endif

#ifndef NOPARITY
inline constexpr std::uint8_t NOPARITY = 0;
#endif
#ifndef ODDPARITY
inline constexpr std::uint8_t ODDPARITY = 1;
#endif
#ifndef EVENPARITY
inline constexpr std::uint8_t EVENPARITY = 2;
#endif
#ifndef MARKPARITY
inline constexpr std::uint8_t MARKPARITY = 3;
#endif
#ifndef SPACEPARITY
inline constexpr std::uint8_t SPACEPARITY = 4;
#endif
#ifndef ONESTOPBIT
inline constexpr std::uint8_t ONESTOPBIT = 0;
#endif
#ifndef ONE5STOPBITS
inline constexpr std::uint8_t ONE5STOPBITS = 1;
#endif
#ifndef TWOSTOPBITS
inline constexpr std::uint8_t TWOSTOPBITS = 2;
#endif

// A port's line settings. The four named fields are the ones the loader
// changes; `native` carries everything else the backend must keep as found
// (a termios record on POSIX, the rest of the DCB on Windows).
//
// fBinary: nonzero asks for raw output, byte for byte. A Win32 port is always
// in binary mode (GetCommState reports 1); on POSIX GetCommState reports
// whether output post-processing (OPOST) is off, and SetCommState with
// fBinary nonzero switches it off, with 0 leaves it as `native` has it. So a
// DCB read from a port and handed back unchanged restores the port exactly.
struct DCB {
    std::uint32_t BaudRate = 0;
    std::uint8_t ByteSize = 0;
    std::uint8_t Parity = 0;
    std::uint8_t StopBits = 0;
    std::uint8_t fBinary = 0;
    std::vector<std::uint8_t> native;
};

using Deadline = std::chrono::steady_clock::time_point;

// How long a write or a wait may go on while the line makes no progress (no
// byte accepted by the port and no decrease of its output queue), and the flag
// that ends it early: a call that sees the flag set gives up within 100 ms.
struct LineWait {
    std::chrono::microseconds stallLimit{0};
    const std::atomic<bool>* cancel = nullptr;

    bool Cancelled() const { return cancel != nullptr && cancel->load(); }
};

// Receives what a download does on the line, with times, for --trace.
class PortTrace {
  public:
    virtual ~PortTrace() = default;
    // `event`: write, queue, drained, break, line-error, purge, end.
    virtual void Trace(const char* event, long long value) = 0;
};

// One open serial port. Mirrors the platform calls the loader is built on so
// that a Win32 backend maps one to one; each returns false on failure.
class CommPort {
  public:
    virtual ~CommPort() = default;
    virtual bool GetCommState(DCB& dcb) = 0;
    virtual bool SetCommState(const DCB& dcb) = 0;
    virtual bool GetCommMask(std::uint32_t& mask) = 0;
    virtual bool SetCommMask(std::uint32_t mask) = 0;
    virtual bool SetupComm(std::uint32_t inQueue, std::uint32_t outQueue) = 0;
    // Writes until all `size` bytes are accepted, the device fails, the line
    // stalls or the wait is cancelled; `written` tells how many were accepted.
    virtual bool WriteFile(const std::uint8_t* data, std::uint32_t size, std::uint32_t& written,
                           const LineWait& wait) = 0;
    // Waits until the output queue is empty or a masked break/line error
    // occurred since the last write; false when the line stalls or the wait
    // is cancelled first.
    virtual bool WaitCommEvent(std::uint32_t& events, const LineWait& wait) = 0;
    // Returns when the buffered output has been transmitted; bounded by the
    // backend (a stalled line fails rather than blocking for ever).
    virtual bool FlushFileBuffers() = 0;
    // Discards output not yet transmitted, so that a cancelled image does not
    // go on reaching the device.
    virtual bool PurgeComm() = 0;
    // Where the backend reports queue samples and line events; nullptr: nowhere.
    virtual void SetTrace(PortTrace* trace) { (void)trace; }
    // The OS error of the last call that failed (errno, or GetLastError on
    // Windows; ETIMEDOUT when a deadline passed); 0 when unknown.
    virtual int LastError() const { return 0; }
};

// Why an open failed, for the command line's cause-and-remedy line.
struct OpenFailure {
    int osError = 0;       // errno (or GetLastError on Windows)
    long holderPid = 0;    // process holding the port's lock, when known
    std::string device;    // the device path that was tried
    std::string lockFile;  // the lock file that refused the port, when one did
    bool replaced = false;  // the path leads to another device than the one remembered
};

// Opens ports by device path (or \\.\COMn on Windows): exclusive, write-only.
class CommPortOpener {
  public:
    virtual ~CommPortOpener() = default;
    virtual std::unique_ptr<CommPort> Open(const std::string& device, OpenFailure& failure) = 0;
    // Whether `device` could be opened now: opens it and closes it at once,
    // changing nothing. A backend may check without taking its locks (the
    // POSIX one creates no lock file while probing).
    virtual bool Probe(const std::string& device, OpenFailure& failure) {
        return Open(device, failure) != nullptr;
    }
};

// The real ports of this platform.
std::unique_ptr<CommPortOpener> MakeSystemPortOpener();

// A line of cause for the user from CommPort::LastError() or
// OpenFailure::osError of this platform's backend (a time-out, a device that
// went away, else the system's text); empty for 0.
std::string DescribePortError(int error);

// Whether CommPort::LastError() says the device went away (unplugged, hung
// up), so that the port is worth no restore and only a reopen can help.
bool DeviceWentAway(int error);

}  // namespace kw
