#pragma once

#include <string>

#include "serial/port_map.h"

namespace kw {

// What the system tells about the device behind a port, for a user who must
// tell one adapter from another. Every field but `path` may be empty.
struct DeviceIdentity {
    std::string path;  // as the port map has it (a /dev/serial/by-id link, \\.\COM3)
    std::string node;  // the device node it leads to ("/dev/ttyUSB0"); `path` when no link
    // A USB adapter's own strings, and its ids as four hex digits ("0403", "6001").
    std::string product;
    std::string manufacturer;
    std::string serialNumber;
    std::string vendorId;
    std::string productId;
    // Where the adapter is plugged in, as the system names the socket ("1-1.2").
    std::string usbPath;
    // Windows: the device manager's name ("USB Serial Port (COM3)").
    std::string friendlyName;

    bool IsUsb() const { return !vendorId.empty(); }
};

// Reads the identity of `path` (sysfs on Linux, the device manager on
// Windows). Looks only: the device is not opened.
DeviceIdentity IdentifyDevice(const std::string& path, const DeviceRoots& roots = {});

// In a few words: "FT232R USB UART (FTDI, serial A50285BI)", "USB device
// 0403:6001", the friendly name; empty when nothing is known beyond the path.
std::string DeviceDetails(const DeviceIdentity& identity);

// Whether `wanted` names this adapter as `ports` shows it: its USB id
// "VID:PID", maker, product, serial number or (Windows) the device manager's
// name, whole, in any letter case.
bool IdentityMatches(const DeviceIdentity& identity, const std::string& wanted);

// One line for a list or a label: the node and the details,
// "/dev/ttyUSB0: FT232R USB UART (FTDI, serial A50285BI)"; the node alone when
// nothing more is known.
std::string DescribeDevice(const DeviceIdentity& identity);

}  // namespace kw
