/*
 * Stamps a device path with the node's device number and status-change time, plus, for a USB
 * adapter, its manufacturer, product, serial number and USB path, so a later stamp shows whether
 * the path now leads elsewhere. A missing path gives a stamp marked not present.
 */
#include "serial/device_stamp.h"

#include <sys/stat.h>

#include "serial/device_identity.h"

namespace kw {

DeviceStamp StampDevice(const std::string& path, const DeviceRoots& roots) {
    DeviceStamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.present = true;
    stamp.node = std::to_string(static_cast<unsigned long long>(st.st_rdev)) + '@' +
                 std::to_string(static_cast<long long>(st.st_ctim.tv_sec)) + '.' +
                 std::to_string(static_cast<long long>(st.st_ctim.tv_nsec));
    const DeviceIdentity identity = IdentifyDevice(path, roots);
    if (identity.IsUsb())
        stamp.usb = identity.manufacturer + '\n' + identity.product + '\n' +
                    identity.serialNumber + '\n' + identity.usbPath;
    return stamp;
}

}  // namespace kw
