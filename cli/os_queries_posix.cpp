/*
 * POSIX answers to the questions the CLI asks the system: why a port open failed, an error's text,
 * a device's group, a process's name, and whether a stream is a terminal.
 */
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "os_queries.h"

namespace kw::cli {

OpenCause ClassifyOpenFailure(const OpenFailure& failure) {
    // A known holder process means the port is held, whatever the error code.
    if (failure.holderPid != 0) return OpenCause::kHeld;
    switch (failure.osError) {
        case EBUSY:
            return OpenCause::kHeld;
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return OpenCause::kAbsent;
        case EACCES:
        case EPERM:
            return OpenCause::kDenied;
        case ENOTTY:
            return OpenCause::kNotSerial;
        default:
            return OpenCause::kOther;
    }
}

std::string OsErrorText(int osError) { return std::strerror(osError); }

std::string DeviceGroup(const std::string& device) {
    struct stat st {};
    if (stat(device.c_str(), &st) != 0) return std::string();
    group entry{};
    group* found = nullptr;
    char buffer[1024];
    if (getgrgid_r(st.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return std::to_string(st.st_gid);
    return found->gr_name;
}

std::string ProcessName(long pid) {
    // Reads /proc/PID/comm; if that file is missing, the read fails and the empty name is
    // returned.
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

}  // namespace kw::cli
