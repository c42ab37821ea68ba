#pragma once

#include <string>

#include "serial/port_map.h"

namespace kw::cli {

// One warning for the entries of KESTRELWING_PORTS the map ignored, each
// shown as written; empty when there is none.
std::string IgnoredEntriesWarning(const PortMap& map);

}  // namespace kw::cli
