// build, inspect and ports: the commands beside download.
#include "commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "image/count_text.h"
#include "image/file.h"
#include "image/prepare_image.h"
#include "image/rom_builder.h"
#include "image/rom_parser.h"
#include "platform/atomic_write.h"
#include "platform/file_kind.h"
#include "platform/terminal.h"
#include "port_choice.h"
#include "serial/comm_port.h"
#include "serial/device_identity.h"
#include "serial/port_map.h"
#include "text.h"
#include "views.h"

namespace kw::cli {

namespace {

// The input that `output` would overwrite (the same file, through any link);
// empty when none.
std::string InputAt(const BuildOptions& options) {
    if (IsStandardOutput(options.output)) return std::string();
    for (const std::string* input : {&options.binary, &options.config})
        if (!input->empty() && SameFile(options.output, *input)) return *input;
    return std::string();
}

}  // namespace

int RunBuild(const BuildOptions& options) {
    StderrSink sink;
    StderrNotes notes;
    ImageJob job;
    job.binary = options.binary;
    job.config = options.config;
    job.force = options.force;
    job.notes = &notes;
    job.refuseEmptyBinary = !options.force;
    job.refuseEmpty = false;  // with --force, an empty .rom is written as it is
    const PreparedImage prepared = PrepareImage(job, sink);
    if (!prepared.ok) return kExitFailure;
    if (const std::string input = InputAt(options); !input.empty()) {
        sink.ShowMessage("Unable to write " + Printable(options.output) + ": it is the input " +
                         Printable(input) + ".");
        return kExitFailure;
    }
    const std::uint8_t* const bytes = prepared.image.bytes.get();
    const std::uint32_t length = prepared.image.length;
    if (const int err = WriteOutputFile(options.output, bytes, length)) {
        sink.ShowMessage("Unable to write " + Printable(options.output) + ": " +
                         OsFileErrorText(err));
        return kExitFailure;
    }
    // Standard output carries the image alone.
    if (IsStandardOutput(options.output)) return kExitOk;
    const ParsedImage image = ParseRomImage(bytes, length);
    std::printf("%s: %s, %s\n", Printable(options.output).c_str(),
                CountText(image.records.size(), "segment").c_str(),
                CountText(length, "byte").c_str());
    return kExitOk;
}

// ---- inspect ----

int RunInspect(const InspectOptions& options) {
    StderrSink sink;
    std::string bytes;
    std::uint64_t length = 0;
    try {
        // One byte past the capacity is enough to tell an image too long,
        // however long the file is.
        bytes = ReadFileHead(options.image, kImageCapacity + 1, length);
    } catch (const FileError& e) {
        sink.ShowMessage(GetFileErrorText(e.Cause()), e.what());
        return kExitFailure;
    }
    const std::uint64_t size = std::max<std::uint64_t>(length, bytes.size());
    if (size > kImageCapacity) {
        sink.ShowMessage("The image is longer than the " + std::to_string(kImageCapacity) +
                             " bytes the cartridge can take!",
                         Printable(options.image) + ": " + std::to_string(size) + " bytes");
        return kExitFailure;
    }
    const ParsedImage image =
        ParseRomImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const std::string report = options.json ? DescribeImageJson(image) : DescribeImage(image);
    std::fputs(report.c_str(), stdout);
    return image.WellFormed() ? kExitOk : kExitFailure;
}

// ---- ports ----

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
    if (device.empty()) {
        row.state = "no device";
        return row;
    }
    OpenFailure failure;
    row.free = ProbePort(opener, device, failure);
    row.state = row.free ? "free" : PortState(failure);
    row.identity = IdentifyDevice(device);
    return row;
}

// The device column of the listing, and the narrowest it gets on a narrow
// terminal before the state is cut.
constexpr std::size_t kDeviceColumn = 28;
constexpr std::size_t kNarrowestDevice = 12;
constexpr std::size_t kNameColumn = 5;

// `columns`: the width of the terminal to fit the lines to; 0 for no limit.
void PrintHuman(const std::vector<PortRow>& rows, bool fromVariable, std::size_t columns) {
    std::vector<std::string> devices;
    std::size_t stateWidth = 0;
    for (const PortRow& row : rows) {
        devices.push_back(row.device.empty() ? "-" : Printable(row.device));
        stateWidth = std::max(stateWidth, DisplayWidth(row.state));
    }
    const std::size_t room = columns > 1 ? columns - 1 : SIZE_MAX / 2;
    const std::size_t indent = kNameColumn + 1;
    std::size_t deviceColumn = kDeviceColumn;
    if (indent + deviceColumn + 1 + stateWidth > room)
        deviceColumn = std::clamp(room - std::min(room, indent + 1 + stateWidth), kNarrowestDevice,
                                  kDeviceColumn);
    const std::size_t stateColumn = room - std::min(room, indent + deviceColumn + 1);
    if (columns > 0) devices = DistinctCuts(devices, deviceColumn);
    bool unnamedTitle = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PortRow& row = rows[i];
        if (row.name.empty() && !unnamedTitle) {
            std::printf("serial devices without a COM name:\n");
            unnamedTitle = true;
        }
        std::printf("%s %s %s\n", PadWidth(row.name, kNameColumn).c_str(),
                    PadWidth(devices[i], deviceColumn).c_str(),
                    CutMiddle(row.state, stateColumn, stateColumn).c_str());
        // The node behind a link and what the adapter says of itself, with
        // the USB id that --match takes.
        std::string identity = DescribeDevice(row.identity);
        if (row.identity.IsUsb() && !row.identity.product.empty())
            identity += ", USB id " + row.identity.vendorId + ':' + row.identity.productId;
        const std::size_t identityColumn = room - std::min(room, indent);
        if (!row.device.empty() && identity != row.device)
            std::printf("%*s%s\n", static_cast<int>(indent), "",
                        CutMiddle(Printable(identity), identityColumn, identityColumn).c_str());
    }
    if (fromVariable) std::printf("(the ports are those of %s)\n", PortMap::kEnvironmentVariable);
}

// A string member, null when unknown.
std::string Member(const char* key, const std::string& value) {
    return std::string("\"") + key + "\":" + (value.empty() ? "null" : JsonString(value));
}

void PrintJson(const std::vector<PortRow>& rows, bool fromVariable) {
    std::string out =
        "{\"fromVariable\":" + std::string(fromVariable ? "true" : "false") + ",\"ports\":[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PortRow& r = rows[i];
        const DeviceIdentity& id = r.identity;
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
    for (char digit = '1'; digit <= '9'; ++digit) {
        const std::string name = std::string("COM") + digit;
        rows.push_back(Row(*opener, name, ports.Resolve(name)));
    }
    // COM10 to COM256: only KESTRELWING_PORTS gives them.
    for (const std::string& name : ports.Names())
        if (PortMap::ComName(name).empty()) rows.push_back(Row(*opener, name, ports.Resolve(name)));
    for (const std::string& device : ports.Unnamed()) rows.push_back(Row(*opener, "", device));
    if (options.json)
        PrintJson(rows, ports.FromVariable());
    else
        PrintHuman(rows, ports.FromVariable(),
                   IsTerminal(stdout) ? static_cast<std::size_t>(TerminalColumns(stdout)) : 0);
    return kExitOk;
}

}  // namespace kw::cli
