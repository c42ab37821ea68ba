/*
 * Turns a failed open into words for the user. PortState gives a short state for a skipped port,
 * and OpenFailureAdvice gives a full line of cause and remedy. Both sort the failure through
 * ClassifyOpenFailure, and both fall back to the system's text for the OS error when the cause is
 * not one they name. For a refused open, AccessOf reports the device's access and JoinableGroup
 * decides whether joining its group is worth proposing. PermissionRemedy builds its longer advice
 * from that same answer.
 */
#include "port_choice.h"

#include "platform/os_error_text.h"

#include "text.h"

namespace kw::cli {

namespace {

// "process 1234 (minicom)", the name where the system tells it.
std::string Holder(long pid) {
    const std::string name = ProcessName(pid);
    // When ProcessName gives no name, the pid stands alone, as in "process 1234".
    return "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

}  // namespace

std::string JoinableGroup(const DeviceAccess& access) {
    // No group is proposed when access is unknown, when the group lacks read and write, or when it
    // is root's. For example, dialout with read and write gives dialout; the same group flagged as
    // root gives an empty string.
    return access.known && access.groupReadWrite && !access.groupIsRoot ? access.group
                                                                        : std::string();
}

std::string PermissionRemedy(const std::string& device, const DeviceAccess& access) {
    const std::string shown = Printable(device);
    // With nothing known of the device's access there is no remedy to offer, only the refusal.
    if (!access.known) return shown + ": permission denied.";
    if (const std::string group = JoinableGroup(access); !group.empty())
        return shown + ": permission denied. Join its group " + group + " (sudo usermod -aG " +
               group + " $USER), then log in again.";
    // The udev example matches on the kernel name, so only the last part of the path is used:
    // /dev/ttyUSB0 gives ttyUSB0, and a name with no slash is used whole.
    const auto slash = device.find_last_of('/');
    const std::string name =
        Printable(slash == std::string::npos ? device : device.substr(slash + 1));
    return shown + ": permission denied, and joining its group " + access.group +
           " would not help. Ask its owner " + access.owner +
           " to grant you access, or add a udev rule that does, for example KERNEL==\"" + name +
           "\", GROUP=\"dialout\", MODE=\"0660\" in /etc/udev/rules.d/50-kestrelwing.rules.";
}

std::string PortState(const OpenFailure& failure) {
    switch (ClassifyOpenFailure(failure)) {
        case OpenCause::kHeld:
            // A holderPid of 0 means the holder is not known, so no process is named.
            return failure.holderPid != 0 ? "held by " + Holder(failure.holderPid)
                                          : "held by another program";
        case OpenCause::kAbsent:
            return "absent";
        case OpenCause::kDenied: {
            const std::string group = JoinableGroup(AccessOf(failure.device));
            return group.empty() ? "permission denied" : "permission denied (group " + group + ")";
        }
        case OpenCause::kNotSerial:
            return "not a serial device";
        case OpenCause::kOther:
            break;
    }
    // Any cause not named in the switch ends in the system's own text for the OS error.
    return OsErrorText(failure.osError);
}

std::string OpenFailureAdvice(const std::string& port, const OpenFailure& failure) {
    const std::string device = Printable(failure.device);
    // An empty device means the name resolved to none. This is checked first, since there is then
    // no device to classify.
    if (failure.device.empty())
        return Printable(port) +
               " stands for no device here. `kestrelwing-cli ports` shows the ports; set "
               "KESTRELWING_PORTS (for example COM1=/dev/ttyUSB0) to choose one.";
    // A replaced device is told before any OS cause: nothing was sent, because the path no longer
    // leads to the device first sent to.
    if (failure.replaced)
        return device + " now leads to another device than the one " + Printable(port) +
               " was first sent to; nothing was sent to it. `kestrelwing-cli ports` lists the "
               "ports: name the one you mean.";
    switch (ClassifyOpenFailure(failure)) {
        case OpenCause::kHeld: {
            std::string text = device + " is " + PortState(failure);
            // The lock file is named only when the failure carries one.
            if (!failure.lockFile.empty()) text += ", lock file " + Printable(failure.lockFile);
            return text + ". Close that program, or pick another port.";
        }
        case OpenCause::kAbsent:
            return device +
                   " does not exist: is the cable or adapter plugged in? `kestrelwing-cli ports` "
                   "lists the serial devices present.";
        case OpenCause::kDenied:
            return PermissionRemedy(failure.device, AccessOf(failure.device));
        case OpenCause::kNotSerial:
            return device + " is not a serial device.";
        case OpenCause::kOther:
            break;
    }
    return device + ": " + OsErrorText(failure.osError);
}

}  // namespace kw::cli
