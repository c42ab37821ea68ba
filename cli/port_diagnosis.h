#pragma once

#include <string>

#include "serial/open_failure.h"
#include "serial/comm_port.h"

namespace kw::cli {

// Why a device could not be opened, in a few words: "held by process 1234
// (minicom)", "absent", "permission denied (group dialout)", ...
std::string PortState(const OpenFailure& failure);

// A line of cause and remedy for a port `port` (a COM name or a path) that
// could not be opened.
std::string OpenFailureAdvice(const std::string& port, const OpenFailure& failure);

// The group whose members may open a device: only one that may read and
// write it and is not root; empty when there is none to join.
std::string JoinableGroup(const DeviceAccess& access);

// What a user refused access to `device` can do about it: join its group
// where that helps, else a udev rule or its owner.
std::string PermissionRemedy(const std::string& device, const DeviceAccess& access);

}  // namespace kw::cli
