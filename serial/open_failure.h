#pragma once

#include <string>

#include "serial/comm_port.h"

namespace kw {

// What the operating system's error of a failed port open means to the user.
enum class OpenCause { kHeld, kAbsent, kDenied, kNotSerial, kOther };
OpenCause ClassifyOpenFailure(const OpenFailure& failure);

// Who may open a device, as far as its owner and group tell.
struct DeviceAccess {
    bool known = false;  // false where the system has no such thing or cannot tell
    std::string owner;   // user name, or the number when it has none
    std::string group;   // group name, or the number
    bool groupIsRoot = false;
    bool groupReadWrite = false;  // members of the group may read and write it
};
DeviceAccess AccessOf(const std::string& device);

// The name of process `pid` ("minicom"); empty when unknown.
std::string ProcessName(long pid);

// A warning that other serial programs will not see our hold on a port, as
// no lock directory can take our lock file; empty when one can, or where the
// system has no lock files.
std::string LockDirectoryWarning();

}  // namespace kw
