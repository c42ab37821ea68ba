// open_failure.h brings in names that <windows.h> defines as macros: it must
// come first.
// clang-format off
#include "serial/open_failure.h"

#include <windows.h>
// clang-format on

namespace kw {

OpenCause ClassifyOpenFailure(const OpenFailure& failure) {
    switch (static_cast<DWORD>(failure.osError)) {
        // A COM port that another program has open refuses with access denied.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return OpenCause::kHeld;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DEV_NOT_EXIST:
            return OpenCause::kAbsent;
        case ERROR_INVALID_FUNCTION:
            return OpenCause::kNotSerial;
        default:
            return OpenCause::kOther;
    }
}

// Windows grants serial ports to every user: no owner or group to ask.
DeviceAccess AccessOf(const std::string&) { return DeviceAccess(); }

std::string ProcessName(long) { return std::string(); }

// Windows opens a COM port for one program at a time: no lock files.
std::string LockDirectoryWarning() { return std::string(); }

}  // namespace kw
