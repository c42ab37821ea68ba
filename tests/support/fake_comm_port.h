#pragma once

// A CommPort that fails on cue and records every call, and its opener. The
// line state (FakeLine) belongs to the test, so it can be read after the
// engine has closed the port.

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/comm_port.h"
#include "serial/core/line_timing.h"

namespace kw::test {

// A plain failure of a call, not a device gone: on Windows EINVAL's number is
// ERROR_BAD_COMMAND, which means the device went away; 87 is
// ERROR_INVALID_PARAMETER there.
// And the code of a device gone: EIO on POSIX, ERROR_DEVICE_NOT_CONNECTED
// (1167) on Windows.
#ifdef _WIN32
inline constexpr int kFakeFailure = 87;
inline constexpr int kFakeGone = 1167;
#else
inline constexpr int kFakeFailure = EINVAL;
inline constexpr int kFakeGone = EIO;
#endif

struct FakeLine {
    // The port's own settings, as a driver holds them.
    DCB state{9600, 7, EVENPARITY, TWOSTOPBITS, 0, {1, 2, 3, 4, 5}};
    std::uint32_t mask = 0x0001;  // EV_RXCHAR, the port's own mask

    // Failures on cue; calls are counted from 1 for each operation.
    bool refuseOpen = false;
    bool failGetCommState = false;
    int failSetCommStateCall = 0;
    std::uint32_t refuseRate = 0;  // SetCommState refuses this rate
    bool failGetCommMask = false;
    int failSetCommMaskCall = 0;
    bool failSetupComm = false;
    int failWriteOnChunk = 0;        // WriteFile returns false, nothing accepted
    int failWriteError = ETIMEDOUT;  // ... and LastError() tells this
    int shortWriteOnChunk = 0;       // WriteFile returns true, one byte short
    int breakOnChunk = 0;            // the wait reports EV_BREAK
    int lineErrorOnChunk = 0;        // the wait reports EV_ERR
    int waitFailOnChunk = 0;         // the wait returns false (deadline passed)
    bool failFlush = false;
    int failError = kFakeFailure;  // what LastError() tells after any other failing call
    std::function<void(int chunk)> onWrite;  // after each WriteFile

    // What happened.
    std::vector<std::string> calls;
    std::vector<std::uint32_t> chunks;
    std::vector<std::uint8_t> received;
    std::vector<std::uint32_t> eventWordOnEntry;  // each wait's incoming event word
    std::vector<LineWait> waits;                  // each WriteFile's
    std::string openedDevice;
    int opens = 0;
    int closes = 0;
    bool open = false;
    int setCommStateCalls = 0;
    int setCommMaskCalls = 0;
    int flushes = 0;
    int purges = 0;
};

class FakePort : public CommPort {
  public:
    explicit FakePort(FakeLine& line) : m_line(line) {}
    ~FakePort() override {
        m_line.calls.push_back("Close");
        ++m_line.closes;
        m_line.open = false;
    }

    bool GetCommState(DCB& dcb) override {
        m_line.calls.push_back("GetCommState");
        if (m_line.failGetCommState) return Fail(m_line.failError);
        dcb = m_line.state;
        return true;
    }
    bool SetCommState(const DCB& dcb) override {
        const int call = ++m_line.setCommStateCalls;
        m_line.calls.push_back("SetCommState " + std::to_string(dcb.BaudRate));
        if (call == m_line.failSetCommStateCall) return Fail(m_line.failError);
        if (m_line.refuseRate != 0 && dcb.BaudRate == m_line.refuseRate) return Fail(kFakeFailure);
        m_line.state = dcb;
        return true;
    }
    bool GetCommMask(std::uint32_t& mask) override {
        m_line.calls.push_back("GetCommMask");
        if (m_line.failGetCommMask) return Fail(m_line.failError);
        mask = m_line.mask;
        return true;
    }
    bool SetCommMask(std::uint32_t mask) override {
        const int call = ++m_line.setCommMaskCalls;
        m_line.calls.push_back("SetCommMask " + std::to_string(mask));
        if (call == m_line.failSetCommMaskCall) return Fail(m_line.failError);
        m_line.mask = mask;
        return true;
    }
    bool SetupComm(std::uint32_t in, std::uint32_t out) override {
        m_line.calls.push_back("SetupComm " + std::to_string(in) + " " + std::to_string(out));
        if (m_line.failSetupComm) return Fail(m_line.failError);
        return true;
    }
    bool WriteFile(const std::uint8_t* data, std::uint32_t size, std::uint32_t& written,
                   const LineWait& wait) override {
        const int chunk = static_cast<int>(m_line.chunks.size()) + 1;
        m_line.chunks.push_back(size);
        m_line.waits.push_back(wait);
        m_line.calls.push_back("WriteFile " + std::to_string(size));
        bool ok = true;
        written = size;
        if (chunk == m_line.failWriteOnChunk) {
            written = 0;
            ok = false;
            m_lastError = m_line.failWriteError;
        } else if (chunk == m_line.shortWriteOnChunk) {
            written = size - 1;
        }
        m_line.received.insert(m_line.received.end(), data, data + written);
        if (m_line.onWrite) m_line.onWrite(chunk);
        return ok;
    }
    bool WaitCommEvent(std::uint32_t& events, const LineWait& wait) override {
        const int chunk = static_cast<int>(m_line.chunks.size());
        m_line.eventWordOnEntry.push_back(events);
        m_line.calls.push_back("WaitCommEvent");
        if (wait.Cancelled()) return Fail(ECANCELED);
        if (chunk == m_line.waitFailOnChunk) return Fail(ETIMEDOUT);
        events = EV_TXEMPTY;
        if (chunk == m_line.breakOnChunk) events = EV_BREAK;
        if (chunk == m_line.lineErrorOnChunk) events = EV_ERR;
        return true;
    }
    bool FlushFileBuffers() override {
        ++m_line.flushes;
        m_line.calls.push_back("FlushFileBuffers");
        return m_line.failFlush ? Fail(m_line.failError) : true;
    }
    bool PurgeComm() override {
        ++m_line.purges;
        m_line.calls.push_back("PurgeComm");
        return true;
    }
    int LastError() const override { return m_lastError; }

  private:
    bool Fail(int err) {
        m_lastError = err;
        return false;
    }
    FakeLine& m_line;
    int m_lastError = 0;
};

class FakeOpener : public CommPortOpener {
  public:
    explicit FakeOpener(FakeLine& line) : m_line(line) {}
    std::unique_ptr<CommPort> Open(const std::string& device, OpenFailure& failure) override {
        failure = OpenFailure{};
        failure.device = device;
        m_line.calls.push_back("Open " + device);
        if (m_line.refuseOpen || m_line.open) {
            failure.osError = EBUSY;
            failure.holderPid = 4242;
            return nullptr;
        }
        m_line.openedDevice = device;
        ++m_line.opens;
        m_line.open = true;
        return std::make_unique<FakePort>(m_line);
    }

  private:
    FakeLine& m_line;
};

}  // namespace kw::test

namespace kw::test {

// A clock that moves only when slept on, so paced sends take no real time.
class FakeClock : public EngineClock {
  public:
    TimePoint Now() override { return m_now; }
    void Sleep(std::chrono::microseconds span) override {
        m_now += span;
        if (onSleep) onSleep(Elapsed());
    }
    std::chrono::microseconds Elapsed() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(m_now - TimePoint{});
    }
    std::function<void(std::chrono::microseconds elapsed)> onSleep;

  private:
    TimePoint m_now{};
};

}  // namespace kw::test
