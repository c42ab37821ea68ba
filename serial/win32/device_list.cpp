// The serial devices of Windows, for the port map.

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

}  // namespace kw
