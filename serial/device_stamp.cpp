#include "serial/device_stamp.h"

namespace kw {

DeviceCheck CheckDevice(const DeviceStamp& remembered, const std::string& path,
                        const DeviceRoots& roots) {
    return CompareStamps(remembered, StampDevice(path, roots));
}

DeviceCheck CompareStamps(const DeviceStamp& remembered, const DeviceStamp& now) {
    if (!remembered.present) return DeviceCheck::kSame;
    if (!now.present) return DeviceCheck::kGone;
    // A re-plug makes a new node for the same adapter: its strings decide.
    if (!remembered.usb.empty() || !now.usb.empty())
        return now.usb == remembered.usb ? DeviceCheck::kSame : DeviceCheck::kReplaced;
    return now.node == remembered.node ? DeviceCheck::kSame : DeviceCheck::kReplaced;
}

}  // namespace kw
