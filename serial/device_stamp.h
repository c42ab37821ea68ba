#pragma once

#include <string>

#include "serial/port_map.h"

namespace kw {

// What tells the device behind a port path from one that took the path
// later: a USB adapter's maker, product, serial number and USB path; for
// anything else the node's device number and creation time (a pty's number
// comes back for the next terminal, its creation time does not).
struct DeviceStamp {
    bool present = false;
    std::string usb;   // the adapter's strings and USB path; empty when not USB
    std::string node;  // device number and creation time; empty where unknown

    bool operator==(const DeviceStamp&) const = default;
};

// Looks only: the device is not opened.
DeviceStamp StampDevice(const std::string& path, const DeviceRoots& roots = {});

enum class DeviceCheck {
    kSame,      // the path leads to the device remembered (or nothing was remembered)
    kGone,      // the path leads nowhere now
    kReplaced,  // the path leads to another device
};

// A stamp taken now against `remembered`; a USB adapter plugged back in is
// the same adapter.
DeviceCheck CompareStamps(const DeviceStamp& remembered, const DeviceStamp& now);
// The device behind `path` now against `remembered`.
DeviceCheck CheckDevice(const DeviceStamp& remembered, const std::string& path,
                        const DeviceRoots& roots = {});

}  // namespace kw
