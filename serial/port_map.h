#pragma once

#include <map>
#include <string>
#include <vector>

namespace kw {

// Assigns the logical names COM1..COM9 to device paths. Explicit entries win
// (KESTRELWING_PORTS, or the dialog's "Ports" settings); when the variable is
// set it is the whole map. Names without an entry go, in order, to the serial
// devices present.
class PortMap {
public:
    // From the environment and the system's devices.
    static PortMap FromEnvironment(const std::map<std::string, std::string>& settingsEntries = {});
    // Exactly these entries, nothing probed (tests).
    static PortMap Explicit(std::map<std::string, std::string> entries);

    // Device path for a COM name, or the argument itself when it is a path;
    // empty when the name has no device.
    std::string Resolve(const std::string& name) const;
    // Serial devices present that no COM name stands for.
    const std::vector<std::string>& Unnamed() const { return m_unnamed; }

private:
    std::map<std::string, std::string> m_entries;
    std::vector<std::string> m_unnamed;
};

}  // namespace kw
