/*
 * Lists serial ports on standard output. COM1 to COM9 come first, then the port map's other names,
 * then devices without a name. Each row is probed and identified by Row, and the rows are printed
 * as a padded table or as one JSON object. A warning about ignored map entries goes to stderr
 * before any probing.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "image/rom_parser.h"
#include "port_diagnosis.h"
#include "port_map_warning.h"
#include "printable.h"
#include "serial/comm_port.h"
#include "serial/device_identity.h"
#include "serial/port_map.h"
#include "stderr_sink.h"
#include "text_width.h"

namespace kw::cli {

namespace {

// One line of the listing: a COM name (empty for a device without one), its
// device (empty for a name without one), whether it is free and who it is.
struct PortRow {
    std::string name;
    std::string device;
    bool free = false;
    std::string state;
    DeviceIdentity identity;
};

// "free", or why the device cannot be opened now; probing takes no lock file.
PortRow Row(CommPortOpener& opener, const std::string& name, const std::string& device) {
    PortRow row;
    row.name = name;
    row.device = device;
    // A name without a device is neither probed nor identified: its identity stays default, so its
    // JSON members come out null.
    if (device.empty()) {
        row.state = "no device";
        return row;
    }
    OpenFailure failure;
    row.free = ProbePort(opener, device, failure);
    // When the probe fails, PortState turns the failure that ProbePort filled into the state text.
    row.state = row.free ? "free" : PortState(failure);
    row.identity = IdentifyDevice(device);
    return row;
}

void PrintHuman(const std::vector<PortRow>& rows, bool fromVariable) {
    bool unnamedTitle = false;
    for (const PortRow& row : rows) {
        // RunPorts pushes unnamed rows last, so this title is printed once, just before the first
        // of them.
        if (row.name.empty() && !unnamedTitle) {
            std::printf("serial devices without a COM name:\n");
            unnamedTitle = true;
        }
        // The name is padded to 5 columns and the device to 28, with "-" standing for a name that
        // has no device.
        std::printf("%s %s %s\n", PadWidth(row.name, 5).c_str(),
                    PadWidth(row.device.empty() ? "-" : Printable(row.device), 28).c_str(),
                    row.state.c_str());
        // The node behind a link and what the adapter says of itself, with
        // the USB id that --match takes.
        std::string identity = DescribeDevice(row.identity);
        if (row.identity.IsUsb() && !row.identity.product.empty())
            identity += ", USB id " + row.identity.vendorId + ':' + row.identity.productId;
        // The second line is printed only for a row with a device, and only when the description
        // says more than the device path itself.
        if (!row.device.empty() && identity != row.device)
            std::printf("      %s\n", Printable(identity).c_str());
    }
    if (fromVariable) std::printf("(the ports are those of %s)\n", PortMap::kEnvironmentVariable);
}

// A string member, null when unknown.
std::string Member(const char* key, const std::string& value) {
    // An empty value becomes JSON null, so an unnamed row's name is null.
    return std::string("\"") + key + "\":" + (value.empty() ? "null" : JsonString(value));
}

void PrintJson(const std::vector<PortRow>& rows, bool fromVariable) {
    std::string out =
        "{\"fromVariable\":" + std::string(fromVariable ? "true" : "false") + ",\"ports\":[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PortRow& r = rows[i];
        const DeviceIdentity& id = r.identity;
        // Every element except the first is preceded by a comma.
        out += std::string(i ? "," : "") + "{" + Member("name", r.name) + "," +
               Member("device", r.device) + ",\"free\":" + (r.free ? "true" : "false") + "," +
               Member("state", r.state) + "," + Member("node", id.node) + "," +
               Member("product", id.product) + "," + Member("manufacturer", id.manufacturer) + "," +
               Member("serialNumber", id.serialNumber) + "," + Member("vendorId", id.vendorId) +
               "," + Member("productId", id.productId) + "," +
               Member("friendlyName", id.friendlyName) + "," +
               Member("description", r.device.empty() ? "" : DescribeDevice(id)) + "}";
    }
    out += "]}\n";
    std::fputs(out.c_str(), stdout);
}

}  // namespace

int RunPorts(const PortsOptions& options) {
    const PortMap ports = PortMap::FromEnvironment();
    if (const std::string warning = IgnoredEntriesWarning(ports); !warning.empty())
        StderrSink().ShowMessage(warning);
    const std::unique_ptr<CommPortOpener> opener = MakeSystemPortOpener();
    std::vector<PortRow> rows;
    // COM1 to COM9 are always listed; one the map does not resolve shows "no device".
    for (char digit = '1'; digit <= '9'; ++digit) {
        const std::string name = std::string("COM") + digit;
        rows.push_back(Row(*opener, name, ports.Resolve(name)));
    }
    // COM10 to COM256: only KESTRELWING_PORTS gives them.
    for (const std::string& name : ports.Names())
        if (PortMap::ComName(name).empty()) rows.push_back(Row(*opener, name, ports.Resolve(name)));
    // Unnamed devices come last, with an empty name.
    for (const std::string& device : ports.Unnamed()) rows.push_back(Row(*opener, "", device));
    if (options.json)
        PrintJson(rows, ports.FromVariable());
    else
        PrintHuman(rows, ports.FromVariable());
    // Always succeeds: a port that cannot be opened only shows in its state.
    return kExitOk;
}

}  // namespace kw::cli
