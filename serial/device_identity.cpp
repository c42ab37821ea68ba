#include "serial/device_identity.h"

namespace kw {

std::string DeviceDetails(const DeviceIdentity& identity) {
    if (!identity.IsUsb()) return identity.friendlyName;
    std::string extra = identity.manufacturer;
    if (!identity.serialNumber.empty())
        extra += (extra.empty() ? "" : ", ") + std::string("serial ") + identity.serialNumber;
    const std::string name = !identity.product.empty()
                                 ? identity.product
                                 : "USB device " + identity.vendorId + ':' + identity.productId;
    return extra.empty() ? name : name + " (" + extra + ')';
}

std::string DescribeDevice(const DeviceIdentity& identity) {
    const std::string node = identity.node.empty() ? identity.path : identity.node;
    const std::string details = DeviceDetails(identity);
    return details.empty() ? node : node + ": " + details;
}

}  // namespace kw
