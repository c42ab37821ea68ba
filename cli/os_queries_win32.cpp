// os_queries.h brings in names that <windows.h> defines as macros: it must
// come first.
// clang-format off
#include "os_queries.h"

#include <io.h>
#include <windows.h>
// clang-format on

namespace kw::cli {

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

std::string OsErrorText(int osError) {
    char text[256] = {};
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(osError), 0, text, sizeof text, nullptr);
    std::string result(text, n);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
    return result.empty() ? "error " + std::to_string(osError) : result;
}

// Windows grants serial ports to every user: no owner or group to ask.
DeviceAccess AccessOf(const std::string&) { return DeviceAccess(); }

std::string ProcessName(long) { return std::string(); }

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

// Windows opens a COM port for one program at a time: no lock files.
std::string LockDirectoryWarning() { return std::string(); }

}  // namespace kw::cli
