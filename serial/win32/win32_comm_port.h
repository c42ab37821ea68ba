#pragma once

// The Win32 backend of CommPort: a port opened with CreateFileA, every call
// bounded by overlapped I/O with a deadline.

#include <cstddef>
#include <memory>
#include <string>

#include "serial/comm_port.h"

namespace kw::win32 {

// "COM1" to "COM9" become "\\.\COMn" (the form that also reaches COM10 and
// up); any other name is used as it is.
std::string DevicePath(const std::string& name);

// The port's DCB record in the portable form: the named fields mirror it and
// `native` holds all of its bytes.
DCB DcbFromNative(const void* record, std::size_t size);
// Writes `dcb.native` with the named fields put in into `record` for
// SetCommState; false when `native` is not a record of `size` bytes.
bool DcbToNative(const DCB& dcb, void* record, std::size_t size);

std::unique_ptr<CommPortOpener> MakeWin32PortOpener();

}  // namespace kw::win32
