#include "port_diagnosis.h"

#include "os_queries.h"

namespace kw::cli {

namespace {

// "process 1234 (minicom)", the name where the system tells it.
std::string Holder(long pid) {
    const std::string name = ProcessName(pid);
    return "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

}  // namespace

std::string PortState(const OpenFailure& failure) {
    switch (ClassifyOpenFailure(failure)) {
        case OpenCause::kHeld:
            return failure.holderPid != 0 ? "held by " + Holder(failure.holderPid)
                                          : "held by another program";
        case OpenCause::kAbsent:
            return "absent";
        case OpenCause::kDenied: {
            const std::string group = DeviceGroup(failure.device);
            return group.empty() ? "permission denied" : "permission denied (group " + group + ")";
        }
        case OpenCause::kNotSerial:
            return "not a serial device";
        case OpenCause::kOther:
            break;
    }
    return OsErrorText(failure.osError);
}

std::string OpenFailureAdvice(const std::string& port, const OpenFailure& failure) {
    const std::string& device = failure.device;
    if (device.empty())
        return port +
               " stands for no device here. `kestrelwing-cli ports` shows the ports; set "
               "KESTRELWING_PORTS (for example COM1=/dev/ttyUSB0) to choose one.";
    switch (ClassifyOpenFailure(failure)) {
        case OpenCause::kHeld: {
            std::string text = device + " is " + PortState(failure);
            if (!failure.lockFile.empty()) text += ", lock file " + failure.lockFile;
            return text + ". Close that program, or pick another port.";
        }
        case OpenCause::kAbsent:
            return device +
                   " does not exist: is the cable or adapter plugged in? `kestrelwing-cli ports` "
                   "lists the serial devices present.";
        case OpenCause::kDenied: {
            const std::string group = DeviceGroup(device);
            if (group.empty()) return device + ": permission denied.";
            return device + ": permission denied. Join its group " + group + " (sudo usermod -aG " +
                   group + " $USER), then log in again.";
        }
        case OpenCause::kNotSerial:
            return device + " is not a serial device.";
        case OpenCause::kOther:
            break;
    }
    return device + ": " + OsErrorText(failure.osError);
}

}  // namespace kw::cli
