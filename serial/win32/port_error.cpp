/*
 * Maps Win32 error codes from port calls to whether the device is gone, and to a message for the
 * user. DescribePortError returns empty text for 0, fixed advice for time-outs and for the codes
 * DeviceWentAway accepts, and the system's own text for anything else.
 */
#include <windows.h>

#include <string>

#include "serial/comm_port.h"

namespace kw {

bool DeviceWentAway(int error) {
    switch (static_cast<DWORD>(error)) {
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case ERROR_OPERATION_ABORTED:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
        case ERROR_NOT_READY:  // Wine's word for EIO after a hang-up
            return true;
        default:
            return false;
    }
}

std::string DescribePortError(int error) {
    switch (static_cast<DWORD>(error)) {
        case 0:
            return std::string();
        case ERROR_TIMEOUT:
        // A WAIT_TIMEOUT from a wait call gets the same advice as ERROR_TIMEOUT.
        case WAIT_TIMEOUT:
            return "The port did not take the data in time: the device stopped reading, or flow "
                   "control is holding the line. Check that the cartridge is on and "
               "connected, then download again.";
        default:
            break;
    }
    if (DeviceWentAway(error)) return "The device went away (hung up or unplugged): plug it back in, then "
               "download again.";
    char* text = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate `text`, which is why it is freed
    // with LocalFree.
    const DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    // n counts the characters; when there is no text, an error such as 1234 becomes "System error
    // 1234".
    std::string out = n && text ? std::string(text, n) : "System error " + std::to_string(error);
    if (text) ::LocalFree(text);
    // System messages end with a line break; trailing CR, LF and spaces are removed.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out;
}

}  // namespace kw
