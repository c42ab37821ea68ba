#pragma once

#include <string>

#include "serial/comm_port.h"
#include "serial/device_identity.h"

namespace kw {

// What the dialog says about its port list, beside it: the short label under
// the list and the tooltip of both.
struct PortInfo {
    std::string label;
    std::string toolTip;
};

// The selected entry `name` and the device it stands for.
PortInfo SelectedPortInfo(const std::string& name, const DeviceIdentity& identity);

// An empty list: "No serial port found", and what to do about it.
PortInfo NoPortInfo();

// Entries but none selected, because the port `gone` went away.
PortInfo GonePortInfo(const std::string& gone);
// No entry, as another program holds `port` (by whom where `failure` tells).
PortInfo InUsePortInfo(const std::string& port, const OpenFailure& failure);

// Entries but none selected, because `port` now leads to another device.
PortInfo ReplacedPortInfo(const std::string& port);

// The detail lines under "You must select a comm port to use!": which port,
// what became of it, and what to do.
std::string NoPortAdvice();
std::string GonePortAdvice(const std::string& port);
std::string ReplacedPortAdvice(const std::string& port);
std::string HeldPortAdvice(const std::string& port, const OpenFailure& failure);

}  // namespace kw
