// The identity of a POSIX serial device, from sysfs where there is one.

#include "serial/device_identity.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace kw {
namespace {

namespace fs = std::filesystem;

// The first line of a sysfs attribute, without its end; empty when absent.
std::string Attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

DeviceIdentity IdentifyDevice(const std::string& path, const DeviceRoots& roots) {
    DeviceIdentity identity;
    identity.path = path;
    std::error_code ec;
    const fs::path node = fs::canonical(path, ec);
    identity.node = ec ? path : node.string();

    // /sys/class/tty/<node>/device leads into the device tree; a USB adapter's
    // strings sit on the first folder above it that has an idVendor (the
    // interface below it, the hub above it have none or another).
    const fs::path classEntry =
        fs::path(roots.sysTty) / fs::path(identity.node).filename() / "device";
    fs::path dir = fs::canonical(classEntry, ec);
    if (ec) return identity;
    for (; dir.has_relative_path(); dir = dir.parent_path()) {
        if (!fs::exists(dir / "idVendor", ec)) continue;
        identity.vendorId = Attribute(dir / "idVendor");
        identity.productId = Attribute(dir / "idProduct");
        identity.product = Attribute(dir / "product");
        identity.manufacturer = Attribute(dir / "manufacturer");
        identity.serialNumber = Attribute(dir / "serial");
        identity.usbPath = dir.filename().string();
        break;
    }
    return identity;
}

}  // namespace kw
