#pragma once

#include <string>

namespace kw {

// What two port names must share to lead to one device, so that one device
// is never opened twice by one command: after links, the device number (for
// anything else the file) on POSIX, the COM name on Windows, in any letter
// case; for a path that leads nowhere, the path itself, made absolute.
std::string DeviceKey(const std::string& device);

}  // namespace kw
