#include "port_selection.h"

#include <map>

#include "port_diagnosis.h"
#include "printable.h"
#include "serial/device_identity.h"
#include "serial/device_key.h"
#include "serial/open_failure.h"

namespace kw::cli {

namespace {

// A port and its device for a line: "COM3 (/dev/ttyS0)", or the path alone.
std::string Shown(const std::string& port, const std::string& device) {
    if (device.empty() || device == port) return Printable(port);
    return Printable(port) + " (" + Printable(device) + ")";
}

// The first two of `ports` that lead to one device, as a line; empty when
// each has its own.
std::string SharedDevice(const std::vector<std::string>& ports, const PortMap& map) {
    std::map<std::string, std::string> byKey;
    for (const std::string& port : ports) {
        const std::string device = map.Resolve(port);
        if (device.empty()) continue;  // refused later, with its own message
        const auto [first, fresh] = byKey.emplace(DeviceKey(device), port);
        if (!fresh)
            return Printable(first->second) + " and " + Printable(port) + " are one device (" +
                   Printable(device) + "): name each device once";
    }
    return std::string();
}

bool Matches(const std::vector<std::string>& matches, const DeviceIdentity& identity) {
    for (const std::string& wanted : matches)
        if (IdentityMatches(identity, wanted)) return true;
    return false;
}

// A device as `ports` shows it, with its USB id when it has one.
std::string IdentityLine(const DeviceIdentity& identity) {
    std::string line = DescribeDevice(identity);
    if (identity.IsUsb()) line += ", USB id " + identity.vendorId + ':' + identity.productId;
    return Printable(line);
}

// Whether --all-ports may take a port the user did not name: only an adapter
// that comes and goes. A built-in port left out is named; COM names of ports
// absent here (Windows has nine) are no news.
bool Pluggable(const std::string& port, const std::string& device, const DeviceRoots& roots,
               std::vector<std::string>& skipped) {
    const DeviceOrigin origin = OriginOf(device, roots);
    if (origin == DeviceOrigin::kFixed)
        skipped.push_back(Shown(port, device) +
                          " skipped: a built-in port, taken only when named in " +
                          PortMap::kEnvironmentVariable);
    return origin == DeviceOrigin::kPluggable;
}

// The ports --all-ports may take, before any is probed.
std::vector<std::string> Candidates(const DownloadOptions& options, const PortMap& map,
                                    const DeviceRoots& roots, std::vector<std::string>& skipped,
                                    std::vector<std::string>& unmatched) {
    std::vector<std::string> ports = map.Names();
    ports.insert(ports.end(), map.Unnamed().begin(), map.Unnamed().end());
    std::vector<std::string> candidates;
    for (const std::string& port : ports) {
        const std::string device = map.Resolve(port);
        if (!map.IsNamed(port) && !Pluggable(port, device, roots, skipped)) continue;
        if (!options.matches.empty()) {
            const DeviceIdentity identity = IdentifyDevice(device, roots);
            if (!Matches(options.matches, identity)) {
                skipped.push_back(Shown(port, device) + " skipped: not what --match names");
                unmatched.push_back(IdentityLine(identity));
                continue;
            }
        }
        candidates.push_back(port);
    }
    if (!candidates.empty()) unmatched.clear();
    return candidates;
}

}  // namespace

PortSelection SelectPorts(const DownloadOptions& options, const PortMap& map,
                          CommPortOpener& opener, const DeviceRoots& roots) {
    PortSelection selection;
    if (!options.allPorts) {
        selection.ports = options.ports;
        selection.sharedDevice = SharedDevice(selection.ports, map);
        return selection;
    }
    const std::vector<std::string> candidates =
        Candidates(options, map, roots, selection.skipped, selection.unmatched);
    selection.sharedDevice = SharedDevice(candidates, map);
    if (!selection.sharedDevice.empty()) return selection;
    for (const std::string& port : candidates) {
        const std::string device = map.Resolve(port);
        OpenFailure failure;
        if (ProbePort(opener, device, failure))
            selection.ports.push_back(port);
        else
            selection.skipped.push_back(Shown(port, device) + " skipped: " + PortState(failure));
    }
    return selection;
}

}  // namespace kw::cli
