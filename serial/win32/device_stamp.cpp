#include "serial/device_stamp.h"

#include "serial/device_identity.h"

namespace kw {

// A COM name has no node to look at: the device manager's entry stands for
// it, and a port it does not know is gone.
DeviceStamp StampDevice(const std::string& path, const DeviceRoots& roots) {
    DeviceStamp stamp;
    const DeviceIdentity identity = IdentifyDevice(path, roots);
    stamp.present = !identity.friendlyName.empty() || identity.IsUsb();
    stamp.node = identity.friendlyName;
    if (identity.IsUsb())
        stamp.usb = identity.manufacturer + '\n' + identity.product + '\n' +
                    identity.serialNumber + '\n' + identity.usbPath;
    return stamp;
}

}  // namespace kw
