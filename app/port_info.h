#pragma once

#include <string>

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

}  // namespace kw
