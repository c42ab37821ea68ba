#include <cstdio>
#include <memory>

#include "commands.h"
#include "port_diagnosis.h"
#include "printable.h"
#include "serial/comm_port.h"
#include "serial/port_map.h"

namespace kw::cli {

namespace {

// "free", or why the device cannot be opened now; probing takes no lock file.
std::string Probe(CommPortOpener& opener, const std::string& device) {
    OpenFailure failure;
    return ProbePort(opener, device, failure) ? "free" : PortState(failure);
}

}  // namespace

int RunPorts() {
    const PortMap ports = PortMap::FromEnvironment();
    const std::unique_ptr<CommPortOpener> opener = MakeSystemPortOpener();
    for (char digit = '1'; digit <= '9'; ++digit) {
        const std::string name = std::string("COM") + digit;
        const std::string device = ports.Resolve(name);
        if (device.empty()) {
            std::printf("%-5s %-28s %s\n", name.c_str(), "-", "no device");
            continue;
        }
        std::printf("%-5s %-28s %s\n", name.c_str(), Printable(device).c_str(),
                    Probe(*opener, device).c_str());
    }
    if (!ports.Unnamed().empty()) {
        std::printf("serial devices without a COM name:\n");
        for (const std::string& device : ports.Unnamed())
            std::printf("      %-28s %s\n", Printable(device).c_str(),
                        Probe(*opener, device).c_str());
    }
    if (ports.FromVariable())
        std::printf("(the ports are those of %s)\n", PortMap::kEnvironmentVariable);
    return kExitOk;
}

}  // namespace kw::cli
