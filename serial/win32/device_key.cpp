#include "serial/device_key.h"

#include <cctype>

namespace kw {

// "COM3", "\\.\COM3" and "\\?\com3" are one port: Windows opens a port by its
// name, and no link or second node leads to it.
std::string DeviceKey(const std::string& device) {
    std::string key = device;
    for (const char* prefix : {"\\\\.\\", "\\\\?\\"})
        if (key.rfind(prefix, 0) == 0) key.erase(0, 4);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

}  // namespace kw
