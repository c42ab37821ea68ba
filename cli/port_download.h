#pragma once

#include <cstdint>
#include <string>

#include "commands.h"
#include "download_events.h"
#include "serial/loader_engine.h"

namespace kw::cli {

// One port of a set: its own engine, opened, sent to and released on its own,
// reporting to the set's observer under its row. The front end the engine
// sees is this object.
class PortDownload : private MessageSink, private DownloadProgress {
  public:
    PortDownload(int row, std::string port, DeviceStamp device, const DownloadOptions& options,
                 const PortMap& ports,
                 CommPortOpener& opener, DownloadObserver& observer);

    // Opens the port, sends `image` and releases the port, whatever happens;
    // a pending interrupt stops it at the next step.
    PortResult Run(const RomImage& image, PortTrace* trace);

  private:
    using MessageSink::ShowMessage;
    void ShowMessage(const std::string& text, const std::string& detail) override;
    void Started(std::uint32_t length) override { m_length = length; }
    void Progressed(std::uint32_t sent) override;
    void Ended(const SendResult&) override {}

    int m_row;
    std::string m_port;
    DeviceStamp m_device;
    const DownloadOptions& m_options;
    const PortMap& m_ports;
    CommPortOpener& m_opener;
    DownloadObserver& m_observer;
    std::string m_firstMessage;
    std::string m_pendingDetail;  // the cause of a failed open, for the next message
    std::uint32_t m_length = 0;
};

}  // namespace kw::cli
