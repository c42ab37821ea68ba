// The serial devices of Windows, for the port map.

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "serial/port_map.h"

namespace kw {

namespace {

// The ports present now, as the serial drivers list them under
// HARDWARE\DEVICEMAP\SERIALCOMM: the driver's device ("\Device\Serial0",
// "\Device\VCP0") and the port ("COM3"). One registry read, no port opened.
std::vector<std::pair<std::string, std::string>> SerialComm() {
    std::vector<std::pair<std::string, std::string>> ports;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameSize = sizeof(name);
        char port[64] = {};
        DWORD portSize = sizeof(port) - 1;
        DWORD type = 0;
        if (::RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(port),
                            &portSize) != ERROR_SUCCESS)
            break;
        if (type == REG_SZ) ports.emplace_back(name, port);
    }
    ::RegCloseKey(key);
    return ports;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Windows names its ports itself: COM1 to COM9 stand for the devices of the
// same name, present or not (opening them tells).
std::vector<std::string> ListSerialDevices(const DeviceRoots&) {
    std::vector<std::string> devices;
    for (char digit = '1'; digit <= '9'; ++digit)
        devices.push_back(std::string("\\\\.\\COM") + digit);
    return devices;
}

std::vector<std::string> ListPluggableDevices(const DeviceRoots&) {
    std::vector<std::string> devices;
    for (const auto& entry : SerialComm()) devices.push_back("\\\\.\\" + entry.second);
    std::sort(devices.begin(), devices.end());  // the registry keeps no order
    return devices;
}

// The built-in UARTs are the devices of the system's own serial driver.
DeviceOrigin OriginOf(const std::string& device, const DeviceRoots&) {
    const auto slash = device.find_last_of('\\');
    const std::string wanted =
        Upper(slash == std::string::npos ? device : device.substr(slash + 1));
    for (const auto& [driverDevice, port] : SerialComm()) {
        if (Upper(port) != wanted) continue;
        return Upper(driverDevice).rfind("\\DEVICE\\SERIAL", 0) == 0 ? DeviceOrigin::kFixed
                                                                     : DeviceOrigin::kPluggable;
    }
    return DeviceOrigin::kAbsent;
}

}  // namespace kw
