#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "download_events.h"

namespace kw::cli {

// --json: one JSON object a line for each event of the download, for editors
// and scripts ("event": start, progress, message, end, round), each with the
// "port" it concerns (null for none).
class JsonProgress : public DownloadObserver {
  public:
    explicit JsonProgress(std::FILE* out) : m_out(out) {}

    void Listed(const std::vector<std::string>& ports) override { m_ports = ports; }
    void Started(int row, const std::string& port, const std::string& device, std::uint32_t bytes,
                 int rate) override;
    void Progressed(int row, std::uint32_t sent, std::uint32_t total) override;
    void Message(int row, const std::string& text, const std::string& detail) override;
    void Ended(int row, const PortResult& result) override;
    void Finished(int round, const std::vector<PortResult>& results) override;

  private:
    // The "port" member of a row's events: its name, or null for the build.
    std::string PortJson(int row) const;
    void Emit(const std::string& object);

    std::vector<std::string> m_ports;
    std::FILE* m_out;
};

}  // namespace kw::cli
