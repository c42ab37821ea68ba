#include "serial/loader_engine.h"

#include <cctype>
#include <cerrno>
#include <climits>

#include "serial/port_map.h"

namespace kw {
namespace {

constexpr const char* kNoPort = "You must select a comm port to use!";
constexpr const char* kBadBaud = "Invalid baud rate!";
constexpr const char* kWriteError = "Error writing to comm port!";
constexpr const char* kFlushError = "Unable to flush comm port transmit buffers!";
constexpr const char* kCancelled = "Download cancelled!";

// The block count divides by the constant 1024, not by m_nOutQueue.
constexpr std::uint32_t kBlockSize = 1024;

}  // namespace

CLoaderEngine::CLoaderEngine(LoaderUi ui, CommPortOpener& opener, const PortMap& ports)
    : m_ui(ui), m_opener(opener), m_ports(ports) {}

CLoaderEngine::~CLoaderEngine() {
    if (m_hComm) RestoreCommPort();
    m_hComm.reset();  // closed even when the restore failed
}

int CLoaderEngine::ParseRate(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

void CLoaderEngine::ShowPortError(const std::string& text) {
    m_ui.messages.ShowMessage(text, DescribePortError(m_hComm ? m_hComm->LastError() : 0));
}

int CLoaderEngine::OpenCommPort(const DownloadRequest& request) {
    // A failed open is silent; LastOpenFailure() tells the command line why.
    m_openFailure = OpenFailure{};
    m_heldPort = request.port;
    m_heldDevice = DeviceStamp{};
    m_hComm.reset();
    const std::string device = m_ports.Resolve(request.port);
    if (device.empty()) {
        m_openFailure.osError = ENODEV;  // a COM name with no device
        return 0;
    }
    switch (CheckDevice(request.device, device)) {
        case DeviceCheck::kSame:
            break;
        case DeviceCheck::kGone:
            m_openFailure.device = device;
            m_openFailure.osError = ENOENT;
            return 0;
        case DeviceCheck::kReplaced:
            m_openFailure.device = device;
            m_openFailure.replaced = true;
            return 0;
    }
    m_hComm = m_opener.Open(device, m_openFailure);
    if (!m_hComm) return 0;

    auto fail = [this](const std::string& text) {
        ShowPortError(text);
        m_hComm.reset();
        return 0;
    };

    // The port's own settings, put back by RestoreCommPort.
    if (!m_hComm->GetCommState(m_dcbSaved)) return fail("Unable to get status of comm port!");

    // 8N1 at the chosen rate, everything else as found; fBinary is what a Win32 port always has
    // (raw output, OPOST off on POSIX).
    m_dcb = m_dcbSaved;
    m_dcb.Parity = NOPARITY;
    m_dcb.StopBits = ONESTOPBIT;
    m_dcb.ByteSize = 8;
    const int rate = ParseRate(request.rate);
    m_dcb.BaudRate = static_cast<std::uint32_t>(rate);
    m_dcb.fBinary = 1;

    if (!m_hComm->SetCommState(m_dcb))
        return fail("Unable to set comm port to " + std::to_string(rate) + "/8N1!");

    // (The backend's close puts the port's own settings back.)
    if (!m_hComm->GetCommMask(m_dwSavedMask)) return fail("Unable to get comm port event mask!");
    if (!m_hComm->SetCommMask(m_dwEventMask)) return fail("Unable to set comm port event mask!");
    if (!m_hComm->SetupComm(m_nInQueue, m_nOutQueue)) return fail("Unable to set buffer sizes!");

    m_heldDevice = StampDevice(device);
    return 1;
}

void CLoaderEngine::RestoreCommPort() {
    if (!m_hComm) return;
    auto fail = [this](const char* text) {
        if (DeviceWentAway(m_hComm->LastError()))
            m_hComm.reset();
        else
            ShowPortError(text);
    };
    if (!m_hComm->SetCommMask(m_dwSavedMask)) return fail("Unable to reset comm port event mask!");
    if (!m_hComm->SetCommState(m_dcbSaved)) return fail("Unable to reset comm port settings!");
    m_hComm.reset();
}

void CLoaderEngine::DropPort() { m_hComm.reset(); }

// A port whose restore failed is closed
// all the same, so none stays open behind the user's back.
void CLoaderEngine::OnCommSettingChange(const DownloadRequest& request) {
    if (m_hComm) {
        RestoreCommPort();
        DropPort();
    }
    OpenCommPort(request);
}

// The refusals, before anything is built or sent.
Refusal CLoaderEngine::CheckRequest(const DownloadRequest& request,
                                    const std::string& noPortDetail) {
    // Cleared here, on the caller's thread, so a cancel that arrives before a
    // worker reaches Download() is not lost.
    m_cancel.store(false);
    if (!PortReady()) {
        m_ui.messages.ShowMessage(kNoPort, noPortDetail);
        return Refusal::kNoPort;
    }
    if (!CheckBinaryName(request.binary, NameRuleDetail::kSentence, m_ui.messages))
        return Refusal::kBinary;
    if (request.rate.empty()) {
        m_ui.messages.ShowMessage(kBadBaud);
        return Refusal::kRate;
    }
    return Refusal::kNone;
}

// Builds and sends, with waits bounded by the line's progress, the empty
// image refused and cancellation at any point of the send.
bool CLoaderEngine::Download(const DownloadRequest& request) {
    m_wasCancelled = false;
    m_imageLength = 0;
    m_accepted.store(0);
    if (!m_hComm) {
        m_ui.messages.ShowMessage(kNoPort);
        return false;
    }

    m_ui.busy.ShowBusy(1);
    // The dialogs leave the files to the builder's own messages and send a
    // .rom as it is.
    ImageJob job;
    job.binary = request.binary;
    job.config = request.config;
    job.force = true;
    job.notes = request.options.notes;
    job.checkFiles = false;
    job.nameDetail = NameRuleDetail::kSentence;
    PreparedImage prepared = PrepareImage(job, m_ui.messages, ImageSources{m_files, m_allocate});
    if (!prepared.ok) {
        m_ui.busy.ShowBusy(0);
        return false;
    }
    const bool sent = SendImage(request, prepared.image);

    prepared.image.bytes.reset();
    m_ui.busy.ShowBusy(0);
    m_ui.progress.Show(false);
    return sent;
}

bool CLoaderEngine::SendImage(const DownloadRequest& request, const RomImage& image) {
    const std::uint32_t length = image.length;
    m_wasCancelled = false;
    m_imageLength = length;
    m_accepted.store(0);
    if (!m_hComm) {
        m_ui.messages.ShowMessage(kNoPort);
        return false;
    }

    // One step per 1024 bytes, whatever the chunk size.
    const std::uint32_t blocks = length / kBlockSize + (length % kBlockSize != 0 ? 1 : 0);
    m_ui.progress.SetRange(0, static_cast<int>(blocks % 65536));
    m_ui.progress.SetStep(1);
    m_ui.progress.SetPos(0);
    m_ui.progress.Show(true);

    bool cancelled = false;
    bool sent = Send(image.bytes.get(), length, request.options, cancelled);

    // The rest of a cancelled or failed image must not reach the cartridge
    // later, nor hold up the port's close; never after a good send, as a
    // pseudo-terminal may still be passing on its last bytes.
    PortTrace* const trace = request.options.trace;
    auto purge = [this, trace] {
        m_hComm->PurgeComm();
        if (trace) trace->Trace("purge", 0);
    };
    if (cancelled) {
        purge();
        m_ui.messages.ShowInformation(kCancelled, std::string());
        m_wasCancelled = true;
    } else {
        // After a failed send too; its failure then has the write error's
        // cause, which has been told.
        if (!m_hComm->FlushFileBuffers() && sent) {
            ShowPortError(kFlushError);
            sent = false;
        }
        if (!sent) purge();
    }
    if (trace) trace->Trace("end", sent ? 0 : 1);
    return sent;
}

// One write error at most: a chunk whose write failed is not waited on for
// a second opinion, and sending ends after it.
bool CLoaderEngine::Send(const std::uint8_t* image, std::uint32_t length,
                         const RequestOptions& options, bool& cancelled) {
    const std::uint32_t chunkSize = m_nOutQueue != 0 ? m_nOutQueue : kBlockSize;
    const LineWait wait{StallLimit(chunkSize, m_dcb.BaudRate, options.stallGrace), &m_cancel};
    LinePacer pacer(m_dcb.BaudRate, *m_clock);
    PortTrace* const trace = options.trace;
    m_hComm->SetTrace(trace);
    pacer.Start();

    bool failed = false;
    cancelled = false;
    std::uint32_t position = 0;
    std::uint32_t remaining = length;
    while (remaining != 0 && !failed && !(cancelled = m_cancel.load())) {
        const std::uint32_t chunk = remaining < chunkSize ? remaining : chunkSize;

        std::uint32_t written = 0;
        const bool wrote = m_hComm->WriteFile(image + position, chunk, written, wait);
        m_accepted.fetch_add(written);
        if (trace) trace->Trace("write", written);
        if ((cancelled = m_cancel.load())) break;
        if (!wrote) {
            ShowPortError(kWriteError);
            failed = true;
        } else if (written != chunk) {
            m_ui.messages.ShowMessage(kWriteError, "The port accepted " + std::to_string(written) +
                                                       " of " + std::to_string(chunk) + " bytes.");
            failed = true;
        }
        // Before the wait, so that the wait also sees a break that came
        // during the pause.
        if (!failed && !pacer.WaitUntilSent(position + chunk, m_cancel)) {
            cancelled = true;
            break;
        }

        if (!failed) {
            std::uint32_t events = 0;  // 0 unless the wait stores events
            const bool waited = m_hComm->WaitCommEvent(events, wait);
            if ((cancelled = m_cancel.load())) break;
            if (events & (EV_BREAK | EV_ERR)) {
                m_ui.messages.ShowMessage(kWriteError, (events & EV_BREAK)
                                                           ? "A break was detected on the line."
                                                           : "A line error (framing, overrun or "
                                                             "parity) was detected.");
                failed = true;
            } else if (!waited) {
                // A stalled line (or a device that went away) is a write error.
                ShowPortError(kWriteError);
                failed = true;
            }
            if (trace && waited && events == (EV_TXEMPTY & m_dwEventMask))
                trace->Trace("drained", position + chunk);
        }

        position += chunk;
        remaining -= chunk;
        m_ui.progress.StepIt();
    }
    m_hComm->SetTrace(nullptr);
    return !failed && !cancelled;
}

}  // namespace kw
