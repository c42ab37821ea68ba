#include "serial/device_key.h"

#include <sys/stat.h>

#include <filesystem>

namespace kw {

// Two nodes of one device (a copy made with mknod) share its number.
std::string DeviceKey(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) {
        std::error_code ignored;
        return "path " + std::filesystem::absolute(device, ignored).lexically_normal().string();
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "device " + std::to_string(static_cast<unsigned long long>(st.st_rdev));
    return "file " + std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

}  // namespace kw
