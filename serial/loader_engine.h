#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "comm_port.h"
#include "image/build_notes.h"
#include "image/file.h"
#include "image/message_sink.h"
#include "line_timing.h"

namespace kw {

class PortMap;

// Progress bar of the download: range 0..blocks, one step per 1024 bytes.
class ProgressReporter {
  public:
    virtual ~ProgressReporter() = default;
    virtual void SetRange(int low, int high) = 0;
    virtual void SetStep(int step) = 0;
    virtual void SetPos(int pos) = 0;
    virtual void StepIt() = 0;
    virtual void Show(bool visible) = 0;
};

// The busy animation.
class BusyIndicator {
  public:
    virtual ~BusyIndicator() = default;
    virtual void ShowBusy(int flag) = 0;
};

// The front end's data exchange: UpdateData(true) copies the controls into the
// engine's m_str* members; FocusBinary moves the focus to the binary name box.
class DataExchange {
  public:
    virtual ~DataExchange() = default;
    virtual void UpdateData(bool saveAndValidate) = 0;
    virtual void FocusBinary() = 0;
};

// A built ROM image: the buffer and the length of the image in it.
struct RomImage {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t length = 0;
};

struct LoaderUi {
    MessageSink& messages;
    ProgressReporter& progress;
    BusyIndicator& busy;
    DataExchange& data;
};

// Port state and download command shared by the dialog and the command line.
// The UI objects, the opener and the port map must outlive the engine (its
// destructor may still show a message).
class CLoaderEngine {
  public:
    CLoaderEngine(LoaderUi ui, CommPortOpener& opener, const PortMap& ports);
    ~CLoaderEngine();  // restores and closes a held port (closes it even when the restore fails)
    CLoaderEngine(const CLoaderEngine&) = delete;
    CLoaderEngine& operator=(const CLoaderEngine&) = delete;

    int OpenCommPort();
    void RestoreCommPort();
    void OnCommSettingChange();
    // Closes the port without a restore, which could only fail and say so:
    // for a device that went away.
    void DropPort();

    // The download command: CheckRequest() (the refusals, on the UI thread)
    // then Download() (build and send; may run on a worker thread).
    void OnOK();
    bool CheckRequest();
    // Returns true when every byte was accepted and drained.
    bool Download();
    // Download() in its two halves, so that one image can be sent by several
    // engines. BuildImage needs no port: it builds m_strBinary (with
    // m_strConfig) into `image`, false after reporting why not (an empty
    // image included). SendImage shows the progress, sends and flushes.
    bool BuildImage(RomImage& image);
    bool SendImage(const std::uint8_t* image, std::uint32_t length);

    // Stops a running download within about 0.1 s, discarding what the port
    // still holds; thread-safe and async-signal-safe. The request is
    // forgotten when the next CheckRequest() starts.
    void RequestCancel() { m_cancel.store(true); }
    // Whether the last Download() ended because of RequestCancel().
    bool WasCancelled() const { return m_wasCancelled; }
    // Length of the image the last Download() built (0 before one was built).
    std::uint32_t LastImageLength() const { return m_imageLength; }

    // The decimal number at the start of a rate text, as atoi reads it
    // (white space, a sign, digits up to the first non-digit; 0 without digits).
    static int ParseRate(const std::string& text);
    // How long the line may make no progress during a chunk of `bytes`: three
    // times its line time (10 bits a byte at m_dcb.BaudRate) plus m_chunkGrace.
    std::chrono::microseconds StallLimit(std::uint32_t bytes) const;

    // Files the image builder reads (tests substitute in-memory files); must
    // outlive the engine. Default: the disk.
    void SetFileOpener(const FileOpener& files) { m_files = &files; }
    // Where the builder's warnings and notes go (the command line); none by
    // default. Must outlive the engine.
    void SetBuildNotes(BuildNotes* notes) { m_buildNotes = notes; }
    // The clock that paces the send (tests use one that need not wait); must
    // outlive the engine.
    void SetClock(EngineClock& clock) { m_clock = &clock; }
    // Where the send reports its steps and the port its queue samples.
    void SetTrace(PortTrace* trace) { m_trace = trace; }
    // Allocates the image buffer (tests make it throw std::bad_alloc).
    void SetImageAllocator(std::function<std::unique_ptr<std::uint8_t[]>(std::size_t)> allocate) {
        m_allocate = std::move(allocate);
    }

    // The slack of a chunk's stall limit beyond three line times.
    std::chrono::milliseconds m_chunkGrace{2000};

    DCB m_dcb;
    std::unique_ptr<CommPort> m_hComm;
    std::uint32_t m_nInQueue = 2048;
    std::uint32_t m_nOutQueue = 1024;
    std::string m_strPort;
    std::string m_strBinary;
    std::string m_strConfig;
    std::string m_strBaud;
    int m_bPortReady = 0;
    std::uint32_t m_dwEventMask = EV_TXEMPTY | EV_BREAK | EV_ERR;
    std::uint32_t m_dwSavedMask = 0;
    DCB m_dcbSaved;

    // Why the last OpenCommPort failed to open, for the command line.
    const OpenFailure& LastOpenFailure() const { return m_openFailure; }

  private:
    LoaderUi m_ui;
    CommPortOpener& m_opener;
    const PortMap& m_ports;
    OpenFailure m_openFailure;
    std::atomic<bool> m_cancel{false};
    bool m_wasCancelled = false;
    std::uint32_t m_imageLength = 0;
    const FileOpener* m_files = nullptr;
    BuildNotes* m_buildNotes = nullptr;
    EngineClock* m_clock = &EngineClock::Real();
    PortTrace* m_trace = nullptr;
    std::function<std::unique_ptr<std::uint8_t[]>(std::size_t)> m_allocate;

    void ShowPortError(const std::string& text);
    void Trace(const char* event, long long value) {
        if (m_trace) m_trace->Trace(event, value);
    }
    // Sends the image; false on failure, `cancelled` set when RequestCancel() ended it.
    bool Send(const std::uint8_t* image, std::uint32_t length, bool& cancelled);
};

}  // namespace kw
