#pragma once

#include <string>

#include "serial/port_map.h"

namespace kw::cli {

// Whether --port names a port: COM1 to COM9, or a device path.
inline bool IsPortArgument(const std::string& port) {
    return !PortMap::ComName(port).empty() || port.find('/') != std::string::npos;
}

}  // namespace kw::cli
