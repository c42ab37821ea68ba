#include "port_choice.h"

#include <map>

#include "serial/device_identity.h"
#include "serial/device_key.h"
#include "text.h"

namespace kw::cli {

namespace {

// A port and its device for a line: "COM3 (/dev/ttyS0)", or the path alone.
std::string Shown(const Target& target) {
    if (target.device.empty() || target.device == target.port) return Printable(target.port);
    return Printable(target.port) + " (" + Printable(target.device) + ")";
}

// The first two of `targets` that lead to one device, as a line; empty when
// each has its own.
std::string SharedDevice(const std::vector<Target>& targets) {
    std::map<std::string, std::string> byKey;
    for (const Target& target : targets) {
        if (target.device.empty()) continue;  // refused later, with its own message
        const auto [first, fresh] = byKey.emplace(DeviceKey(target.device), target.port);
        if (!fresh)
            return Printable(first->second) + " and " + Printable(target.port) +
                   " are one device (" + Printable(target.device) + "): name each device once";
    }
    return std::string();
}

std::vector<Target> Resolved(const std::vector<std::string>& ports, const PortMap& map) {
    std::vector<Target> targets;
    for (const std::string& port : ports) targets.push_back({port, map.Resolve(port), {}});
    return targets;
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
bool Pluggable(const Target& target, const DeviceRoots& roots, std::vector<std::string>& skipped) {
    const DeviceOrigin origin = OriginOf(target.device, roots);
    if (origin == DeviceOrigin::kFixed)
        skipped.push_back(Shown(target) + " skipped: a built-in port, taken only when named in " +
                          PortMap::kEnvironmentVariable);
    return origin == DeviceOrigin::kPluggable;
}

// The ports --all-ports may take, before any is probed.
std::vector<Target> Candidates(const DownloadOptions& options, const PortMap& map,
                               const DeviceRoots& roots, std::vector<std::string>& skipped,
                               std::vector<std::string>& unmatched) {
    std::vector<std::string> ports = map.Names();
    ports.insert(ports.end(), map.Unnamed().begin(), map.Unnamed().end());
    std::vector<Target> candidates;
    for (Target& target : Resolved(ports, map)) {
        if (!map.IsNamed(target.port) && !Pluggable(target, roots, skipped)) continue;
        if (!options.matches.empty()) {
            const DeviceIdentity identity = IdentifyDevice(target.device, roots);
            if (!Matches(options.matches, identity)) {
                skipped.push_back(Shown(target) + " skipped: not what --match names");
                unmatched.push_back(IdentityLine(identity));
                continue;
            }
        }
        candidates.push_back(std::move(target));
    }
    if (!candidates.empty()) unmatched.clear();
    return candidates;
}

}  // namespace

bool IsPortArgument(const std::string& port) {
    return !PortMap::MappedComName(port).empty() || port.find('/') != std::string::npos;
}

std::string IgnoredEntriesWarning(const PortMap& map) {
    const std::vector<std::string>& ignored = map.IgnoredEntries();
    if (ignored.empty()) return std::string();
    std::string text = std::string("warning: ") + PortMap::kEnvironmentVariable + ": ignored";
    for (std::size_t i = 0; i < ignored.size(); ++i)
        text += (i == 0 ? " \"" : ", \"") + ignored[i] + "\"";
    return text + " (an entry is COMn=path, n from 1 to 256, each name once)";
}

PortSelection SelectPorts(const DownloadOptions& options, const PortMap& map,
                          CommPortOpener& opener, const DeviceRoots& roots) {
    PortSelection selection;
    if (!options.allPorts) {
        selection.targets = Resolved(options.ports, map);
        selection.sharedDevice = SharedDevice(selection.targets);
        return selection;
    }
    const std::vector<Target> candidates =
        Candidates(options, map, roots, selection.skipped, selection.unmatched);
    selection.sharedDevice = SharedDevice(candidates);
    if (!selection.sharedDevice.empty()) return selection;
    for (const Target& target : candidates) {
        OpenFailure failure;
        if (ProbePort(opener, target.device, failure))
            selection.targets.push_back(target);
        else
            selection.skipped.push_back(Shown(target) + " skipped: " + PortState(failure));
    }
    return selection;
}

}  // namespace kw::cli
