/*
 * Writes each download event as one JSON line on the output stream, flushed as soon as it is
 * written. Listed stores the port names, and every later event maps its row to a name through
 * PortJson. A row outside that list, such as -1 for messages of no port, gives a null port.
 * Finished reports a round as ok only when it has results and all of them are ok.
 */
#include "json_progress.h"

#include <cinttypes>

#include "image/rom_parser.h"
#include "serial/core/transfer_rate.h"

namespace kw::cli {

namespace {

// Fixed three decimals: 1.5 gives 1.500, where std::to_string would print six places.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// A string member's value, null for none.
std::string StringOrNull(const std::string& value) {
    return value.empty() ? "null" : JsonString(value);
}

}  // namespace

std::string JsonProgress::PortJson(int row) const {
    // A negative row, or a row past the listed ports, gives null, so events before Listed still
    // make valid JSON.
    if (row < 0 || static_cast<std::size_t>(row) >= m_ports.size()) return "null";
    return JsonString(m_ports[static_cast<std::size_t>(row)]);
}

void JsonProgress::Emit(const std::string& object) {
    std::fputs(object.c_str(), m_out);
    std::fputc('\n', m_out);
    // Each line is flushed so that a script reading a pipe gets each event at once.
    std::fflush(m_out);
}

void JsonProgress::Started(int row, const std::string&, const std::string& device,
                           std::uint32_t bytes, int rate) {
    Emit("{\"event\":\"start\",\"port\":" + PortJson(row) + ",\"device\":" + JsonString(device) +
         ",\"bytes\":" + std::to_string(bytes) + ",\"rate\":" + std::to_string(rate) + "}");
}

void JsonProgress::Progressed(int row, std::uint32_t sent, std::uint32_t total) {
    Emit("{\"event\":\"progress\",\"port\":" + PortJson(row) +
         ",\"bytes\":" + std::to_string(sent) + ",\"total\":" + std::to_string(total) +
         ",\"percent\":" + std::to_string(TransferPercent(sent, total)) + "}");
}

void JsonProgress::Message(int row, const std::string& text, const std::string& detail) {
    Emit("{\"event\":\"message\",\"port\":" + PortJson(row) + ",\"text\":" + JsonString(text) +
         ",\"detail\":" + JsonString(detail) + "}");
}

void JsonProgress::Ended(int row, const PortResult& result) {
    Emit("{\"event\":\"end\",\"port\":" + PortJson(row) +
         ",\"device\":" + StringOrNull(result.device) + ",\"result\":" + JsonString(result.result) +
         ",\"ok\":" + (result.ok ? "true" : "false") + ",\"bytes\":" +
         std::to_string(result.bytes) + ",\"seconds\":" + Number(result.seconds) + "}");
}

void JsonProgress::Finished(int round, const std::vector<PortResult>& results) {
    // Starting from false when there are no results makes an empty round fail rather than pass.
    bool ok = !results.empty();
    for (const PortResult& r : results) ok = ok && r.ok;
    Emit("{\"event\":\"round\",\"port\":null,\"round\":" + std::to_string(round) +
         ",\"time\":" + JsonString(TimeOfDay()) + ",\"ok\":" + (ok ? "true" : "false") + "}");
}

}  // namespace kw::cli
