// comm_port.h names the event and parity constants that <windows.h> defines
// as macros: it must come first, and below only the macros are used.
#include "serial/win32/win32_comm_port.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "serial/core/line_timing.h"
#include "serial/core/stall_watch.h"

namespace kw::win32 {
namespace {

using std::chrono::milliseconds;

// The longest a blocked call goes without looking at the cancel flag and the
// output queue.
constexpr milliseconds kPollSlice{100};

// A whole chunk's line time is allowed three times over, plus 2 s: a stalled
// device must not hang the caller.
std::chrono::microseconds DrainBound(std::uint32_t bytes, std::uint32_t baud) {
    return 3 * LineTime(bytes, baud) + milliseconds(2000);
}

DWORD NextSlice(const StallWatch& watch) {
    return static_cast<DWORD>(std::chrono::ceil<milliseconds>(watch.Nap(kPollSlice)).count());
}

// FlushFileBuffers has no time-out of its own: it runs on a thread of its own
// that is given up on at the deadline. Shared by both until the last lets go.
struct FlushJob {
    HANDLE port;
    BOOL ok = FALSE;
    DWORD error = 0;
    std::atomic<int> owners{2};

    void Release() {
        if (owners.fetch_sub(1) == 1) delete this;
    }
};

DWORD WINAPI RunFlush(LPVOID param) {
    auto* job = static_cast<FlushJob*>(param);
    job->ok = ::FlushFileBuffers(job->port);
    job->error = job->ok ? 0 : ::GetLastError();
    job->Release();
    return 0;
}

class Win32CommPort : public CommPort {
  public:
    Win32CommPort(HANDLE port, HANDLE event) : m_port(port), m_event(event) {}
    ~Win32CommPort() override {
        ::CloseHandle(m_port);
        ::CloseHandle(m_event);
    }
    Win32CommPort(const Win32CommPort&) = delete;
    Win32CommPort& operator=(const Win32CommPort&) = delete;

    bool GetCommState(DCB& dcb) override {
        ::DCB native{};
        native.DCBlength = sizeof native;
        if (!::GetCommState(m_port, &native)) return Failed();
        dcb = DcbFromNative(&native, sizeof native);
        m_baud = native.BaudRate;
        return true;
    }

    bool SetCommState(const DCB& dcb) override {
        ::DCB native{};
        if (!DcbToNative(dcb, &native, sizeof native)) return Failed(ERROR_INVALID_PARAMETER);
        if (!::SetCommState(m_port, &native)) return Failed();
        m_baud = native.BaudRate;
        return true;
    }

    bool GetCommMask(std::uint32_t& mask) override {
        DWORD value = 0;
        if (!::GetCommMask(m_port, &value)) return Failed();
        mask = value;
        return true;
    }

    bool SetCommMask(std::uint32_t mask) override {
        return ::SetCommMask(m_port, mask) ? true : Failed();
    }

    bool SetupComm(std::uint32_t inQueue, std::uint32_t outQueue) override {
        if (!::SetupComm(m_port, inQueue, outQueue)) return Failed();
        m_outQueue = outQueue;
        return true;
    }

    bool WriteFile(const std::uint8_t* data, std::uint32_t size, std::uint32_t& written,
                   const LineWait& wait) override {
        written = 0;
        if (wait.Cancelled()) return Failed(ERROR_OPERATION_ABORTED);
        OVERLAPPED ov = Fresh();
        DWORD done = 0;
        if (!::WriteFile(m_port, data, size, nullptr, &ov) && ::GetLastError() != ERROR_IO_PENDING)
            return Failed();
        StallWatch watch(wait.stallLimit);
        const bool ok = Finish(ov, watch, wait, done);
        written = done;
        return ok;
    }

    // Under Wine on a pseudo-terminal the wait fails at once or reports no
    // event (a pty has no line-status counters): that is no break and no
    // line error, and the drain is then waited for by flushing.
    bool WaitCommEvent(std::uint32_t& events, const LineWait& wait) override {
        events = 0;
        DWORD occurred = 0;
        OVERLAPPED ov = Fresh();
        StallWatch watch(wait.stallLimit);
        bool waited = ::WaitCommEvent(m_port, &occurred, &ov) != 0;
        if (!waited && ::GetLastError() == ERROR_IO_PENDING) {
            DWORD unused = 0;
            if (!Finish(ov, watch, wait, unused)) {
                // Wine may end a pty's wait as aborted on its own: only our
                // cancel makes an abort a failure.
                if (m_lastError == ERROR_TIMEOUT || wait.Cancelled()) return false;
                occurred = 0;
            }
            waited = true;
        }
        if (waited && occurred != 0) {
            events = occurred;
            return true;
        }
        return FlushWithin(watch, wait);
    }

    bool FlushFileBuffers() override {
        StallWatch watch(DrainBound(m_outQueue, m_baud));
        return FlushWithin(watch, LineWait{});
    }

    bool PurgeComm() override {
        return ::PurgeComm(m_port, PURGE_TXABORT | PURGE_TXCLEAR) ? true : Failed();
    }

    int LastError() const override { return static_cast<int>(m_lastError); }

  private:
    OVERLAPPED Fresh() {
        ::ResetEvent(m_event);
        OVERLAPPED ov{};
        ov.hEvent = m_event;
        return ov;
    }

    // The output queue's draining is the line's progress while a call waits.
    void SampleQueue(StallWatch& watch) {
        COMSTAT status{};
        DWORD errors = 0;
        if (::ClearCommError(m_port, &errors, &status)) watch.Queued(status.cbOutQue);
    }

    // Waits for `handle` in slices until it is signalled (true), the line
    // stalls or the wait is cancelled (false, with the error set).
    bool WaitSignalled(HANDLE handle, StallWatch& watch, const LineWait& wait) {
        for (;;) {
            if (::WaitForSingleObject(handle, NextSlice(watch)) == WAIT_OBJECT_0) return true;
            if (wait.Cancelled()) return Failed(ERROR_OPERATION_ABORTED);
            if (watch.Stalled()) return Failed(ERROR_TIMEOUT);
            SampleQueue(watch);
        }
    }

    // Waits for an overlapped call while the line makes progress; otherwise
    // the call is cancelled and waited out, so `ov` is free again when this
    // returns.
    bool Finish(OVERLAPPED& ov, StallWatch& watch, const LineWait& wait, DWORD& transferred) {
        if (!WaitSignalled(m_event, watch, wait)) {
            const DWORD why = m_lastError;
            ::CancelIoEx(m_port, &ov);
            if (::GetOverlappedResult(m_port, &ov, &transferred, TRUE)) return true;
            return Failed(why);
        }
        if (!::GetOverlappedResult(m_port, &ov, &transferred, FALSE)) return Failed();
        return true;
    }

    bool FlushWithin(StallWatch& watch, const LineWait& wait) {
        auto* job = new FlushJob{m_port};
        const HANDLE thread = ::CreateThread(nullptr, 0, RunFlush, job, 0, nullptr);
        if (thread == nullptr) {
            delete job;
            return Failed();
        }
        bool ok = false;
        if (WaitSignalled(thread, watch, wait)) {
            ok = job->ok != 0;
            if (!ok) Failed(job->error);
        } else {
            // Abandoned: the thread lets go of the job when the flush returns.
            ::CancelIoEx(m_port, nullptr);
        }
        ::CloseHandle(thread);
        job->Release();
        return ok;
    }

    bool Failed(DWORD error = ::GetLastError()) {
        m_lastError = error;
        return false;
    }

    HANDLE m_port;
    HANDLE m_event;  // manual reset, one overlapped call at a time
    DWORD m_baud = 0;
    std::uint32_t m_outQueue = 4096;  // until SetupComm names the size
    DWORD m_lastError = 0;
};

class Win32PortOpener : public CommPortOpener {
  public:
    std::unique_ptr<CommPort> Open(const std::string& device, OpenFailure& failure) override {
        failure = OpenFailure{};
        failure.device = DevicePath(device);
        // Read access too: Wine refuses the state calls on a write-only
        // handle. Nothing is ever read. Share mode 0: exclusive.
        const HANDLE port = ::CreateFileA(failure.device.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (port == INVALID_HANDLE_VALUE) {
            failure.osError = static_cast<int>(::GetLastError());
            return nullptr;
        }
        const HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (event == nullptr) {
            failure.osError = static_cast<int>(::GetLastError());
            ::CloseHandle(port);
            return nullptr;
        }
        return std::make_unique<Win32CommPort>(port, event);
    }
};

}  // namespace

std::string DevicePath(const std::string& name) {
    const bool comName = name.size() >= 4 && (name[0] == 'C' || name[0] == 'c') &&
                         (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm') &&
                         name.find_first_not_of("0123456789", 3) == std::string::npos;
    return comName ? "\\\\.\\" + name : name;
}

DCB DcbFromNative(const void* record, std::size_t size) {
    ::DCB native{};
    std::memcpy(&native, record, std::min(size, sizeof native));
    DCB dcb;
    dcb.BaudRate = native.BaudRate;
    dcb.ByteSize = native.ByteSize;
    dcb.Parity = native.Parity;
    dcb.StopBits = native.StopBits;
    dcb.fBinary = static_cast<std::uint8_t>(native.fBinary);
    const auto* bytes = static_cast<const std::uint8_t*>(record);
    dcb.native.assign(bytes, bytes + size);
    return dcb;
}

bool DcbToNative(const DCB& dcb, void* record, std::size_t size) {
    if (size != sizeof(::DCB) || dcb.native.size() != size) return false;
    ::DCB native{};
    std::memcpy(&native, dcb.native.data(), sizeof native);
    native.BaudRate = dcb.BaudRate;
    native.ByteSize = dcb.ByteSize;
    native.Parity = dcb.Parity;
    native.StopBits = dcb.StopBits;
    if (dcb.fBinary) native.fBinary = 1;
    std::memcpy(record, &native, sizeof native);
    return true;
}

std::unique_ptr<CommPortOpener> MakeWin32PortOpener() {
    return std::make_unique<Win32PortOpener>();
}

}  // namespace kw::win32

namespace kw {

std::unique_ptr<CommPortOpener> MakeSystemPortOpener() { return win32::MakeWin32PortOpener(); }

}  // namespace kw
