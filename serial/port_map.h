#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "comm_port.h"

namespace kw {

// Where the serial devices of this system are looked for; tests point them at
// a directory of their own.
struct DeviceRoots {
    std::string dev = "/dev";
    std::string sysTty = "/sys/class/tty";
};

// The serial devices present, in the order names are given to them: USB
// adapters by their stable /dev/serial/by-id names, then /dev/ttyACM*,
// /dev/ttyUSB*, then the /dev/ttyS* that have a real UART behind them; each
// device once. Looks only (sysfs, directory listings); creates nothing.
std::vector<std::string> ListSerialDevices(const DeviceRoots& roots = {});

// The devices that come and go with USB adapters (dangling by-id links
// included): directory listings only, on Windows the ports the system has
// now; cheap enough to poll.
std::vector<std::string> ListPluggableDevices(const DeviceRoots& roots = {});

// Where a device comes from: an adapter that comes and goes (USB, ACM, a
// by-id link to one; on Windows a port of any driver but the built-in serial
// one), or one that stays (a built-in UART, or anything else present).
enum class DeviceOrigin { kAbsent, kPluggable, kFixed };
DeviceOrigin OriginOf(const std::string& device, const DeviceRoots& roots = {});

// Assigns the logical names COM1..COM9 to device paths. Explicit entries win
// (KESTRELWING_PORTS, or the dialog's "Ports" settings); when the variable is
// set it is the whole map. Names without an entry go, in order, to the serial
// devices present.
class PortMap {
  public:
    static constexpr const char* kEnvironmentVariable = "KESTRELWING_PORTS";

    // From the environment and the system's devices.
    static PortMap FromEnvironment(const std::map<std::string, std::string>& settingsEntries = {},
                                   const DeviceRoots& roots = {});
    // The same with the variable's value given: nullopt when it is not set.
    static PortMap Build(const std::optional<std::string>& variable,
                         const std::map<std::string, std::string>& settingsEntries,
                         const DeviceRoots& roots = {});
    // What a poll compares to tell whether a map built now could differ from
    // the last one: the variable's value when it is set (nothing else is
    // looked at then), else the pluggable devices present. Settings entries
    // and built-in ports do not come and go.
    static std::vector<std::string> HotplugState(const DeviceRoots& roots = {});
    // Exactly these entries, nothing probed (tests).
    static PortMap Explicit(std::map<std::string, std::string> entries);

    // "COM1".."COM9" (any letter case) → "COM1".."COM9"; anything else → "".
    static std::string ComName(const std::string& name);
    // The same up to "COM256": the names KESTRELWING_PORTS may give, so that
    // a bench of more than nine adapters is reachable by name. The names the
    // dialogs list and the devices present take stay COM1 to COM9.
    static std::string MappedComName(const std::string& name);

    // Device path for a COM name, or the argument itself when it is a path
    // (contains '/' or a backslash, as \\.\COM12 does); empty when the name has no
    // device.
    std::string Resolve(const std::string& name) const;
    // Serial devices present that no COM name stands for.
    const std::vector<std::string>& Unnamed() const { return m_unnamed; }
    // COM name → device path, for the names that have one.
    const std::map<std::string, std::string>& Entries() const { return m_entries; }
    // The COM names that have a device, in the order of their numbers.
    std::vector<std::string> Names() const;
    // Whether KESTRELWING_PORTS decided the map.
    bool FromVariable() const { return m_fromVariable; }
    // Whether the user gave the COM name `name` its device (KESTRELWING_PORTS,
    // the settings), rather than the order of the devices present.
    bool IsNamed(const std::string& name) const;
    // The entries of KESTRELWING_PORTS that were ignored, as written: not a
    // COM name with a path, or a name given again later.
    const std::vector<std::string>& IgnoredEntries() const { return m_ignored; }

  private:
    std::map<std::string, std::string> m_entries;
    std::vector<std::string> m_named;
    std::vector<std::string> m_unnamed;
    std::vector<std::string> m_ignored;
    bool m_fromVariable = false;
};

// Whether `device` is free: opened and closed at once through the opener
// (which creates no file for it); failure tells why not.
bool ProbePort(CommPortOpener& opener, const std::string& device, OpenFailure& failure);

}  // namespace kw
