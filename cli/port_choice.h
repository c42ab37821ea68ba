#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "serial/comm_port.h"
#include "serial/device_stamp.h"
#include "serial/open_failure.h"
#include "serial/port_map.h"

namespace kw::cli {

// ---- which ports a download sends to ----

// Whether --port names a port: COM1 to COM256 (the names KESTRELWING_PORTS
// may give), or a device path.
bool IsPortArgument(const std::string& port);

// One warning for the entries of KESTRELWING_PORTS the map ignored, each
// shown as written; empty when there is none.
std::string IgnoredEntriesWarning(const PortMap& map);

// A port that a round sends to, resolved once: nothing after its choice
// looks the name up again.
struct Target {
    std::string port;    // as named: COM2, or a device path
    std::string device;  // the device path; empty when the name stands for none
    DeviceStamp stamp;   // who the device is; not present when not yet seen
};

// The ports one round of a download sends to, chosen before any is opened.
struct PortSelection {
    std::vector<Target> targets;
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
// Each name is resolved through `map` once, here; no stamp is taken.
PortSelection SelectPorts(const DownloadOptions& options, const PortMap& map,
                          CommPortOpener& opener, const DeviceRoots& roots = {});

// ---- why a port cannot be had ----

// Why a device could not be opened, in a few words: "held by process 1234
// (minicom)", "absent", "permission denied (group dialout)", ...
std::string PortState(const OpenFailure& failure);

// A line of cause and remedy for a port `port` (a COM name or a path) that
// could not be opened.
std::string OpenFailureAdvice(const std::string& port, const OpenFailure& failure);

// The group whose members may open a device: only one that may read and
// write it and is not root; empty when there is none to join.
std::string JoinableGroup(const DeviceAccess& access);

// What a user refused access to `device` can do about it: join its group
// where that helps, else a udev rule or its owner.
std::string PermissionRemedy(const std::string& device, const DeviceAccess& access);

}  // namespace kw::cli
