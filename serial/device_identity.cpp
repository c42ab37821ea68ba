/*
 * Matches a user's word against the strings that identify a port's device, and turns those strings
 * into short descriptions; USB adapters are described by product, maker and serial number,
 * anything else by the friendly name.
 */
#include "serial/device_identity.h"

#include <algorithm>
#include <cctype>

namespace kw {

namespace {

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

bool IdentityMatches(const DeviceIdentity& identity, const std::string& wanted) {
    // An empty word would equal every empty field, so it matches nothing.
    if (wanted.empty()) return false;
    const std::string usbId =
        identity.IsUsb() ? identity.vendorId + ':' + identity.productId : std::string();
    for (const std::string* field : {&usbId, &identity.manufacturer, &identity.product,
                                     &identity.serialNumber, &identity.friendlyName})
        if (SameText(*field, wanted)) return true;
    return false;
}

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
