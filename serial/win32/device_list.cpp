// The serial devices of Windows, for the port map.

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serial/port_map.h"

namespace kw {

// Windows names its ports itself: COM1 to COM9 stand for the devices of the
// same name, present or not (opening them tells).
std::vector<std::string> ListSerialDevices(const DeviceRoots&) {
    std::vector<std::string> devices;
    for (char digit = '1'; digit <= '9'; ++digit)
        devices.push_back(std::string("\\\\.\\COM") + digit);
    return devices;
}

// The ports present now, as the serial drivers list them under
// HARDWARE\DEVICEMAP\SERIALCOMM: one registry read, no port opened.
std::vector<std::string> ListPluggableDevices(const DeviceRoots&) {
    std::vector<std::string> devices;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return devices;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameSize = sizeof(name);
        char port[64] = {};
        DWORD portSize = sizeof(port) - 1;
        DWORD type = 0;
        if (::RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(port),
                            &portSize) != ERROR_SUCCESS)
            break;
        if (type == REG_SZ) devices.push_back(std::string("\\\\.\\") + port);
    }
    ::RegCloseKey(key);
    std::sort(devices.begin(), devices.end());  // the registry keeps no order
    return devices;
}

}  // namespace kw
