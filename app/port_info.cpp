/*
 * Builds the text the dialog shows about its port list: PortInfo pairs (a short label and a longer
 * tooltip), and the one-line advice under the message that a port must be selected.
 * SelectedPortInfo starts the tooltip with the device path and adds one line for each identity
 * field that is known. InUseText is shared by InUsePortInfo and HeldPortAdvice, so both name a
 * port's holder the same way. NoPortAdvice reuses NoPortInfo's tooltip, so the message and the
 * tooltip say the same thing.
 */
#include "app/port_info.h"

#include "serial/open_failure.h"

namespace kw {

namespace {

void AddLine(std::string& text, const char* title, const std::string& value) {
    // An empty value adds nothing, so the tooltip lists only what is known. Each added line begins
    // with a newline, so none is left trailing.
    if (!value.empty()) text += std::string("\n") + title + value;
}

}  // namespace

PortInfo SelectedPortInfo(const std::string& name, const DeviceIdentity& identity) {
    PortInfo info;
    info.label = name + " is " + DescribeDevice(identity);
    info.toolTip = name + " is " + identity.path;
    // The node gets its own line only when it differs from the path, so it is not told twice.
    if (identity.node != identity.path) AddLine(info.toolTip, "Device: ", identity.node);
    AddLine(info.toolTip, "Name: ", identity.friendlyName);
    AddLine(info.toolTip, "Product: ", identity.product);
    AddLine(info.toolTip, "Maker: ", identity.manufacturer);
    AddLine(info.toolTip, "Serial number: ", identity.serialNumber);
    // Only USB devices get this line, written as vendorId:productId.
    if (identity.IsUsb())
        AddLine(info.toolTip, "USB ID: ", identity.vendorId + ':' + identity.productId);
    return info;
}

PortInfo NoPortInfo() {
    return {"No serial port found: plug in the adapter, check permissions",
            "No serial port found.\n"
            "Plug in the serial adapter: the list takes it up within 2 s.\n"
            "A port that another program holds is not listed.\n"
            "On Linux your user must be in the group that owns the port, usually dialout:\n"
            "sudo usermod -aG dialout $USER, then log in again."};
}

PortInfo ReplacedPortInfo(const std::string& port) {
    return {port + " now leads to another device: pick it again to use it",
            port +
                " leads to another device than the one you had.\n"
                "Nothing is sent to it until you pick it in the list again."};
}

namespace {

// "COM1 is in use by minicom, process 1234", the name where the system tells it.
std::string InUseText(const std::string& port, const OpenFailure& failure) {
    std::string holder = "another program";
    // A holderPid of 0 means no holder is known. With pid 1234 the text reads "process 1234" when
    // no name is found, and otherwise "name, process 1234".
    if (failure.holderPid != 0) {
        const std::string name = ProcessName(failure.holderPid);
        holder = (name.empty() ? "process " : name + ", process ") +
                 std::to_string(failure.holderPid);
    }
    return port + " is in use by " + holder;
}

}  // namespace

PortInfo InUsePortInfo(const std::string& port, const OpenFailure& failure) {
    return {InUseText(port, failure), HeldPortAdvice(port, failure)};
}

std::string NoPortAdvice() { return NoPortInfo().toolTip; }

std::string GonePortAdvice(const std::string& port) {
    return port + " went away. Plug it back in (the list takes it up within 2 s), or pick " +
           "another port.";
}

std::string ReplacedPortAdvice(const std::string& port) {
    return port + " now leads to another device than the one listed; the ports were listed " +
           "again. Pick " + port + " again to send to that device, or pick another port.";
}

std::string HeldPortAdvice(const std::string& port, const OpenFailure& failure) {
    return InUseText(port, failure) + ". Close that program, or pick another port.";
}

PortInfo GonePortInfo(const std::string& gone) {
    return {gone + " went away: plug it back in, or pick another port",
            gone +
                " is no longer there. It is selected again when it comes back;\n"
                "the next Download opens it."};
}

}  // namespace kw
