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
#include "image/prepare_image.h"
#include "device_stamp.h"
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

// How the engine goes about one download, beyond the files and the port.
struct RequestOptions {
    // Where the builder's warnings and notes go (the command line); nowhere when null.
    BuildNotes* notes = nullptr;
    // Where the send reports its steps and the port its queue samples; nowhere when null.
    PortTrace* trace = nullptr;
    // How long a chunk may make no progress beyond three line times.
    std::chrono::milliseconds stallGrace{2000};
};

// One download as the user asked for it: the dialog's boxes and lists, or the
// command line's options. The engine keeps none of it from one call to the next.
struct DownloadRequest {
    std::string port;    // a COM name (COM1 to COM9) or a device path
    std::string rate;    // the baud-rate text ("57600"); its number is read as atoi reads it
    std::string binary;  // the .bin, .itv or .rom file
    std::string config;  // the configuration file; may be empty
    // Who the port was when it was listed or last opened: an open refuses a
    // path that now leads elsewhere. Not checked when not present.
    DeviceStamp device;
    RequestOptions options;
};

// What CheckRequest decided. Each refusal has shown its message by the time
// it is returned; what the front end does besides (the dialog moves the focus
// to the binary's box after kBinary) is the front end's.
enum class Refusal {
    kNone,    // nothing refused: the download may start
    kNoPort,  // no port is ready
    kBinary,  // no binary named, or its name ends in none of .bin, .rom and .itv
    kRate,    // no baud rate chosen
};

struct LoaderUi {
    MessageSink& messages;
    ProgressReporter& progress;
    BusyIndicator& busy;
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

    // Opens request.port and sets it to 8N1 at request.rate, everything else
    // as found: 1 when the port is ready. 0 after the message of the step
    // that failed, or silently when the port could not be opened at all
    // (LastOpenFailure() tells why: also a device gone or replaced since
    // request.device was taken); no port is held then.
    int OpenCommPort(const DownloadRequest& request);
    // Puts back the settings and event mask found on the port and closes it;
    // after a failure's message the port stays held (and ready). A device
    // that went away is closed without a message: there is nothing to put
    // back, and the failure that found it gone has said so.
    void RestoreCommPort();
    // Another port or rate was chosen: the held port is put back and closed
    // (closed even when the restore fails), then request.port is opened.
    void OnCommSettingChange(const DownloadRequest& request);
    // Closes the port without a restore, which could only fail and say so:
    // for a device that went away.
    void DropPort();

    // Whether a port is open and configured, which a download needs.
    bool PortReady() const { return m_hComm != nullptr; }
    // The port name the held port was opened by; empty when none is held.
    std::string HeldPort() const { return m_hComm ? m_heldPort : std::string(); }
    // The OS error of the held port's last failed operation; 0 when none is held.
    int PortError() const { return m_hComm ? m_hComm->LastError() : 0; }
    // Who the held port's device was when it was opened (not present when
    // none is held).
    DeviceStamp HeldDevice() const { return m_hComm ? m_heldDevice : DeviceStamp{}; }
    // Why the last OpenCommPort failed to open.
    const OpenFailure& LastOpenFailure() const { return m_openFailure; }

    // The download command: CheckRequest() (the refusals, on the UI thread)
    // then Download() (build and send; may run on a worker thread).
    // `noPortDetail`: why no port is ready and what to do, under the refusal.
    Refusal CheckRequest(const DownloadRequest& request, const std::string& noPortDetail = {});
    // Builds request.binary (with request.config) as the dialogs always
    // have, through PrepareImage, then SendImage(). Returns true when every
    // byte was accepted and drained.
    bool Download(const DownloadRequest& request);
    // Sends an image built by PrepareImage, so that one image can be sent by
    // several engines: shows the progress, sends and flushes; of the request
    // it uses only the options.
    bool SendImage(const DownloadRequest& request, const RomImage& image);

    // Stops a running download within about 0.1 s, discarding what the port
    // still holds; thread-safe and async-signal-safe. The cancel is
    // forgotten when the next CheckRequest() starts.
    void RequestCancel() { m_cancel.store(true); }
    // Whether the last Download() ended because of RequestCancel().
    bool WasCancelled() const { return m_wasCancelled; }
    // Length of the image the last Download() built (0 before one was built).
    std::uint32_t LastImageLength() const { return m_imageLength; }
    // Bytes the port accepted in the last send: the most the cartridge may
    // have received, counted as each write returns (before its chunk drains).
    std::uint32_t AcceptedBytes() const { return m_accepted.load(); }

    // The decimal number at the start of a rate text, as atoi reads it
    // (white space, a sign, digits up to the first non-digit; 0 without digits).
    static int ParseRate(const std::string& text);

    // Files the image builder reads (tests substitute in-memory files); must
    // outlive the engine. Default: the disk.
    void SetFileOpener(const FileOpener& files) { m_files = &files; }
    // The clock that paces the send (tests use one that need not wait); must
    // outlive the engine.
    void SetClock(EngineClock& clock) { m_clock = &clock; }
    // Allocates the image buffer (tests make it throw std::bad_alloc).
    void SetImageAllocator(std::function<std::unique_ptr<std::uint8_t[]>(std::size_t)> allocate) {
        m_allocate = std::move(allocate);
    }

  private:
    DCB m_dcb;
    std::unique_ptr<CommPort> m_hComm;
    std::uint32_t m_nInQueue = 2048;
    std::uint32_t m_nOutQueue = 1024;
    std::uint32_t m_dwEventMask = EV_TXEMPTY | EV_BREAK | EV_ERR;
    std::uint32_t m_dwSavedMask = 0;
    DCB m_dcbSaved;
    std::string m_heldPort;  // the port name of the last OpenCommPort (held or not)
    DeviceStamp m_heldDevice;

    LoaderUi m_ui;
    CommPortOpener& m_opener;
    const PortMap& m_ports;
    OpenFailure m_openFailure;
    std::atomic<bool> m_cancel{false};
    bool m_wasCancelled = false;
    std::uint32_t m_imageLength = 0;
    std::atomic<std::uint32_t> m_accepted{0};
    const FileOpener* m_files = nullptr;
    EngineClock* m_clock = &EngineClock::Real();
    std::function<std::unique_ptr<std::uint8_t[]>(std::size_t)> m_allocate;

    void ShowPortError(const std::string& text);
    // Sends the image; false on failure, `cancelled` set when RequestCancel() ended it.
    bool Send(const std::uint8_t* image, std::uint32_t length, const RequestOptions& options,
              bool& cancelled);
};

}  // namespace kw
