/*
 * Runs the download for one port of a set. Run builds its own CLoaderEngine, with this object as
 * both message sink and progress front end. It opens the port, checks the request, sends the image
 * and releases the port, then reports a PortResult to the shared observer under its row.
 * ShowMessage keeps the engine's first message as the port's result text and attaches the cause of
 * a failed open to the next message.
 */
#include "port_download.h"

#include <chrono>

#include "interrupt.h"
#include "port_diagnosis.h"
#include "serial/port_map.h"

namespace kw::cli {

PortDownload::PortDownload(int row, std::string port, DeviceStamp device,
                           const DownloadOptions& options, const PortMap& ports,
                           CommPortOpener& opener, DownloadObserver& observer)
    : m_row(row),
      m_port(std::move(port)),
      m_device(std::move(device)),
      m_options(options),
      m_ports(ports),
      m_opener(opener),
      m_observer(observer) {}

PortResult PortDownload::Run(const RomImage& image, PortTrace* trace) {
    PortResult result;
    result.port = m_port;
    // The device shown in the result is looked up from the map here, apart from the stamp given to
    // the constructor.
    result.device = m_ports.Resolve(m_port);

    // The time covers the open and the release as well as the send.
    const auto start = std::chrono::steady_clock::now();
    {
        CLoaderEngine engine(LoaderUi{*this, *this}, m_opener, m_ports);
        CancelOnInterrupt cancel(engine);
        // The options stand in for the dialog's controls.
        DownloadRequest request;
        request.port = m_port;
        request.device = m_device;
        request.rate = m_options.baud;
        request.binary = m_options.binary;
        request.config = m_options.config;
        request.options.trace = trace;

        engine.OpenCommPort(request);
        const OpenFailure& failure = engine.LastOpenFailure();
        // Advice is kept only for an open that failed with a cause to tell: an OS error, no
        // device, or a replaced device. It travels with the engine's next message.
        if (!engine.PortReady() &&
            (failure.osError != 0 || failure.device.empty() || failure.replaced))
            m_pendingDetail = OpenFailureAdvice(m_port, failure);
        // The interrupt is checked both before and after CheckRequest, so one arriving during the
        // check still keeps the image from being sent.
        if (!InterruptGuard::Interrupted() && engine.CheckRequest(request) == Refusal::kNone &&
            !InterruptGuard::Interrupted()) {
            m_observer.Started(m_row, m_port, result.device, image.length,
                               CLoaderEngine::ParseRate(m_options.baud));
            const SendResult sent = engine.SendImage(request, image);
            result.ok = sent.ok;
            // After a cancel or a failure, what the cartridge may have received.
            result.bytes = sent.ok ? sent.length : sent.accepted;
        }
        // Released here rather than by the destructor, so that a failing
        // restore is reported (once: the destructor does not try again) and
        // fails the port.
        engine.RestoreCommPort();
        // A port still ready after the restore means the restore failed, so the port fails and is
        // dropped without another try.
        if (engine.PortReady()) {
            result.ok = false;
            engine.DropPort();
        }
    }
    // An interrupt at any step fails the port, even after a complete send.
    if (InterruptGuard::Interrupted()) result.ok = false;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A failed port reads as its first message, or as "interrupted" when the engine said nothing.
    result.result = result.ok ? "ok" : m_firstMessage.empty() ? "interrupted" : m_firstMessage;
    m_observer.Ended(m_row, result);
    return result;
}

void PortDownload::ShowMessage(const std::string& text, const std::string& detail) {
    // Only the first message becomes the result; later ones are still passed to the observer.
    if (m_firstMessage.empty()) m_firstMessage = text;
    m_observer.Message(m_row, text, MessageCause(detail, m_pendingDetail));
    // The cause of the open goes with one message only.
    m_pendingDetail.clear();
}

// m_length is the length the engine gave in Started, and 0 before that.
void PortDownload::Progressed(std::uint32_t sent) { m_observer.Progressed(m_row, sent, m_length); }

}  // namespace kw::cli
