// The identity of a Windows serial port: the device manager's name and maker.

#include "serial/device_identity.h"

// clang-format off
#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

#include <cctype>

namespace kw {
namespace {

// "COM3" from "\\.\COM3" or "COM3", in upper case.
std::string PortName(const std::string& path) {
    // For example, "\\.\com3" gives "com3" after the last backslash, and then "COM3".
    const auto slash = path.find_last_of('\\');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string RegistryText(HKEY key, const char* value) {
    // Passing one byte less than the buffer keeps a terminating zero even when the value fills it.
    char buffer[256] = {};
    DWORD size = sizeof(buffer) - 1;
    DWORD type = 0;
    // A failed read or a value that is not REG_SZ gives an empty name.
    if (::RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return std::string();
    return buffer;
}

std::string Property(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    char buffer[256] = {};
    // A property longer than the buffer makes the call fail, which gives an empty string.
    if (!::SetupDiGetDeviceRegistryPropertyA(devices, &device, property, nullptr,
                                             reinterpret_cast<BYTE*>(buffer), sizeof(buffer) - 1,
                                             nullptr))
        return std::string();
    return buffer;
}

}  // namespace

// One walk over the present ports' class; the port is found by the
// "PortName" its driver keeps.
DeviceIdentity IdentifyDevice(const std::string& path, const DeviceRoots&) {
    // Path and node are set first, so every return carries them even when no device matches.
    DeviceIdentity identity;
    identity.path = path;
    identity.node = path;
    const std::string wanted = PortName(path);
    HDEVINFO devices =
        ::SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return identity;
    SP_DEVINFO_DATA device{};
    // cbSize must be set before SetupDiEnumDeviceInfo will fill the record.
    device.cbSize = sizeof(device);
    // The loop ends when enumeration fails past the last device.
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        HKEY key =
            ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        const std::string name = RegistryText(key, "PortName");
        ::RegCloseKey(key);
        // Both sides go through PortName, so case and any "\\.\" prefix do not matter.
        if (PortName(name) != wanted) continue;
        identity.friendlyName = Property(devices, device, SPDRP_FRIENDLYNAME);
        identity.manufacturer = Property(devices, device, SPDRP_MFG);
        // The first device whose PortName matches wins.
        break;
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return identity;
}

}  // namespace kw
