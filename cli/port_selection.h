#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "serial/comm_port.h"
#include "serial/port_map.h"

namespace kw::cli {

// The ports one round of a download sends to, chosen before any is opened.
struct PortSelection {
    std::vector<std::string> ports;    // as named: COM2, or a device path
    std::vector<std::string> skipped;  // for the user: a port left out, and why
    // Set when two entries lead to one device: a line naming both. Nothing is
    // sent then: the second open would only find the port held by ourselves.
    std::string sharedDevice;
    // With --match naming none of the ports: each port's device as `ports`
    // shows it, so that the user sees what could be named. Empty otherwise.
    std::vector<std::string> unmatched;
};

// --port as given; with --all-ports the ports `ports` lists that are free:
// the adapters that come and go and the ports the user named (a built-in
// UART only when named), with --match only the adapters it names. Probing
// opens a port for a moment; two names of one device are found before that.
PortSelection SelectPorts(const DownloadOptions& options, const PortMap& map,
                          CommPortOpener& opener, const DeviceRoots& roots = {});

}  // namespace kw::cli
