#pragma once

#include <cstdio>
#include <string>

#include "serial/comm_port.h"

namespace kw::cli {

// What the operating system's error of a failed port open means to the user.
enum class OpenCause { kHeld, kAbsent, kDenied, kNotSerial, kOther };
OpenCause ClassifyOpenFailure(const OpenFailure& failure);

// The text of an OS error code (errno, or GetLastError on Windows).
std::string OsErrorText(int osError);

// The group that owns `device`, which a user must join to open it; empty where
// the system has no such thing or cannot tell.
std::string DeviceGroup(const std::string& device);

// The name of process `pid` ("minicom"); empty when unknown.
std::string ProcessName(long pid);

bool IsTerminal(std::FILE* stream);

}  // namespace kw::cli
