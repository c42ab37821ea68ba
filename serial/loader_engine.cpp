#include "serial/loader_engine.h"

#include <cctype>
#include <cerrno>
#include <climits>

#include "image/rom_builder.h"
#include "serial/core/messages.h"
#include "serial/port_map.h"

namespace kw {
namespace {

// The chunk size when the port has no output queue size.
constexpr std::uint32_t kBlockSize = 1024;

}  // namespace

CLoaderEngine::CLoaderEngine(LoaderUi ui, CommPortOpener& opener, const PortMap& ports,
                             EngineSeams seams)
    : m_ui(ui),
      m_opener(opener),
      m_ports(ports),
      m_imageSources{seams.files, std::move(seams.allocate)},
      m_clock(seams.clock ? *seams.clock : EngineClock::Real()) {}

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
    const Refusal refusal =
        FirstRefusal(PortReady(), IsAcceptedBinaryName(request.binary), !request.rate.empty());
    switch (refusal) {
        case Refusal::kNoPort:
            m_ui.messages.ShowMessage(kNoPort, noPortDetail);
            break;
        case Refusal::kBinary:
            CheckBinaryName(request.binary, NameRuleDetail::kSentence, m_ui.messages);
            break;
        case Refusal::kRate:
            m_ui.messages.ShowMessage(kBadBaud);
            break;
        case Refusal::kNone:
            break;
    }
    return refusal;
}

// Builds and sends, with waits bounded by the line's progress, the empty
// image refused and cancellation at any point of the send.
SendResult CLoaderEngine::Download(const DownloadRequest& request) {
    if (!m_hComm) {
        m_ui.messages.ShowMessage(kNoPort);
        return SendResult{};
    }
    // The dialogs leave the files to the builder's own messages and send a
    // .rom as it is.
    ImageJob job;
    job.binary = request.binary;
    job.config = request.config;
    job.force = true;
    job.notes = request.options.notes;
    job.checkFiles = false;
    job.nameDetail = NameRuleDetail::kSentence;
    const PreparedImage prepared = PrepareImage(job, m_ui.messages, m_imageSources);
    if (!prepared.ok) return SendResult{};
    return SendImage(request, prepared.image);
}

SendResult CLoaderEngine::SendImage(const DownloadRequest& request, const RomImage& image) {
    SendResult result;
    result.length = image.length;
    if (!m_hComm) {
        m_ui.messages.ShowMessage(kNoPort);
        return result;
    }

    m_ui.progress.Started(image.length);
    Send(image.bytes.get(), request.options, result);

    // The rest of a cancelled or failed image must not reach the cartridge
    // later, nor hold up the port's close; never after a good send, as a
    // pseudo-terminal may still be passing on its last bytes.
    PortTrace* const trace = request.options.trace;
    auto purge = [this, trace] {
        m_hComm->PurgeComm();
        if (trace) trace->Trace("purge", 0);
    };
    if (result.cancelled) {
        purge();
        m_ui.messages.ShowInformation(kCancelled, std::string());
    } else {
        // After a failed send too; its failure then has the write error's
        // cause, which has been told.
        if (!m_hComm->FlushFileBuffers() && result.ok) {
            ShowPortError(kFlushError);
            result.ok = false;
        }
        if (!result.ok) purge();
    }
    if (trace) trace->Trace("end", result.ok ? 0 : 1);
    m_ui.progress.Ended(result);
    return result;
}

// One write error at most: a chunk whose write failed is not waited on for
// a second opinion, and sending ends after it.
void CLoaderEngine::Send(const std::uint8_t* image, const RequestOptions& options,
                         SendResult& result) {
    const std::uint32_t chunkSize = m_nOutQueue != 0 ? m_nOutQueue : kBlockSize;
    const LineWait wait{StallLimit(chunkSize, m_dcb.BaudRate, options.stallGrace), &m_cancel};
    LinePacer pacer(m_dcb.BaudRate, m_clock);
    PortTrace* const trace = options.trace;
    m_hComm->SetTrace(trace);
    pacer.Start();

    bool failed = false;
    bool cancelled = false;
    std::uint32_t position = 0;
    std::uint32_t remaining = result.length;
    while (remaining != 0 && !failed && !(cancelled = m_cancel.load())) {
        const std::uint32_t chunk = remaining < chunkSize ? remaining : chunkSize;

        std::uint32_t written = 0;
        const bool wrote = m_hComm->WriteFile(image + position, chunk, written, wait);
        result.accepted += written;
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
        m_ui.progress.Progressed(position);
    }
    m_hComm->SetTrace(nullptr);
    result.cancelled = cancelled;
    result.ok = !failed && !cancelled;
}

}  // namespace kw
