#pragma once

#include <string>

#include "serial/comm_port.h"

namespace kw::cli {

// Why a device could not be opened, in a few words: "held by process 1234
// (minicom)", "absent", "permission denied (group dialout)", ...
std::string PortState(const OpenFailure& failure);

// A line of cause and remedy for a port `port` (a COM name or a path) that
// could not be opened.
std::string OpenFailureAdvice(const std::string& port, const OpenFailure& failure);

}  // namespace kw::cli
