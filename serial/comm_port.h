#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kw {

// Communication events a wait reports.
inline constexpr std::uint32_t EV_TXEMPTY = 0x0004;
inline constexpr std::uint32_t EV_BREAK = 0x0040;
inline constexpr std::uint32_t EV_ERR = 0x0080;

inline constexpr std::uint8_t NOPARITY = 0;
inline constexpr std::uint8_t ONESTOPBIT = 0;

// A port's line settings. The four named fields are the ones the loader
// changes; `native` carries everything else the backend must keep as found
// (a termios record on POSIX, the rest of the DCB on Windows).
struct DCB {
    std::uint32_t BaudRate = 0;
    std::uint8_t ByteSize = 0;
    std::uint8_t Parity = 0;
    std::uint8_t StopBits = 0;
    std::vector<std::uint8_t> native;
};

using Deadline = std::chrono::steady_clock::time_point;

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
    // Writes until all `size` bytes are accepted, the device fails or the
    // deadline passes; `written` tells how many were accepted.
    virtual bool WriteFile(const std::uint8_t* data, std::uint32_t size, std::uint32_t& written,
                           Deadline deadline) = 0;
    // Waits until the output queue is empty or a masked break/line error
    // occurred since the last write; false when the deadline passes first.
    virtual bool WaitCommEvent(std::uint32_t& events, Deadline deadline) = 0;
    virtual bool FlushFileBuffers() = 0;
};

// Why an open failed, for the command line's cause-and-remedy line.
struct OpenFailure {
    int osError = 0;        // errno (or GetLastError on Windows)
    long holderPid = 0;     // process holding the port's lock, when known
    std::string device;     // the device path that was tried
};

// Opens ports by device path (or \\.\COMn on Windows): exclusive, write-only.
class CommPortOpener {
public:
    virtual ~CommPortOpener() = default;
    virtual std::unique_ptr<CommPort> Open(const std::string& device, OpenFailure& failure) = 0;
};

// The real ports of this platform.
std::unique_ptr<CommPortOpener> MakeSystemPortOpener();

}  // namespace kw
