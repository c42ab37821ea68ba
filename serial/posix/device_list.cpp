// The serial devices of a POSIX system, for the port map.

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#if defined(__linux__)
#include <linux/serial.h>
#endif

#include "serial/port_map.h"

namespace kw {
namespace {

// Entry names come in directory order; a missing or unreadable directory gives an empty list, and
// an empty prefix matches every entry.
std::vector<std::string> List(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    ::closedir(d);
    return names;
}

// ttyUSB2 before ttyUSB10.
bool NaturalLess(const std::string& a, const std::string& b) {
    // Splits off the trailing digits: "ttyUSB10" becomes ("ttyUSB", 10), and a name with no digits
    // gets -1, so "ttyS" sorts before "ttyS0".
    auto split = [](const std::string& s) {
        std::size_t i = s.size();
        while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
        const std::string digits = s.substr(i);
        return std::make_pair(s.substr(0, i),
                              digits.empty() ? -1L : std::strtol(digits.c_str(), nullptr, 10));
    };
    const auto sa = split(a);
    const auto sb = split(b);
    if (sa.first != sb.first) return sa.first < sb.first;
    if (sa.second != sb.second) return sa.second < sb.second;
    // Equal stem and number, as with "ttyUSB01" and "ttyUSB1", fall back to plain text order,
    // which keeps the ordering strict for std::sort.
    return a < b;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string Canonical(const std::string& path) {
    char buffer[PATH_MAX];
    // A path that cannot be resolved is returned as given.
    if (::realpath(path.c_str(), buffer) == nullptr) return path;
    return buffer;
}

// A ttyS node is a port only with a UART behind it: sysfs gives the port type
// (0 is PORT_UNKNOWN); without sysfs, TIOCGSERIAL on a read-only open that
// never creates anything.
bool HasUart(const DeviceRoots& roots, const std::string& name) {
    const std::string sys = roots.sysTty + "/" + name;
    // Whenever the sysfs root exists, it alone decides; the ioctl probe runs only on systems
    // without it.
    if (Exists(roots.sysTty)) {
        if (!Exists(sys + "/device")) return false;
        std::ifstream typeFile(sys + "/type");
        long type = 0;
        // An unreadable or non-numeric type file counts as no UART.
        if (typeFile >> type) return type != 0;
        return false;
    }
#if defined(__linux__) && defined(TIOCGSERIAL)
    const std::string path = roots.dev + "/" + name;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    // O_NONBLOCK keeps the open from waiting on modem lines, and O_NOCTTY stops the port from
    // becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct serial_struct info = {};
    const bool uart = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return uart;
#else
    return false;
#endif
}

}  // namespace

std::vector<std::string> ListPluggableDevices(const DeviceRoots& roots) {
    std::vector<std::string> found;
    // By-id links are listed without an existence check, so dangling ones are included here;
    // ListSerialDevices filters them out.
    const std::string byId = roots.dev + "/serial/by-id";
    auto ids = List(byId, "");
    std::sort(ids.begin(), ids.end());
    for (const auto& name : ids) found.push_back(byId + "/" + name);

    for (const char* prefix : {"ttyACM", "ttyUSB"}) {
        auto names = List(roots.dev, prefix);
        std::sort(names.begin(), names.end(), NaturalLess);
        for (const auto& name : names) found.push_back(roots.dev + "/" + name);
    }
    return found;
}

DeviceOrigin OriginOf(const std::string& device, const DeviceRoots& roots) {
    if (!Exists(device)) return DeviceOrigin::kAbsent;
    // Canonical forms are compared, so both ttyUSB0 and a by-id link to it count as pluggable.
    const std::string node = Canonical(device);
    for (const auto& path : ListPluggableDevices(roots))
        if (Canonical(path) == node) return DeviceOrigin::kPluggable;
    return DeviceOrigin::kFixed;
}

std::vector<std::string> ListSerialDevices(const DeviceRoots& roots) {
    std::vector<std::string> found;
    std::vector<std::string> seen;
    auto add = [&](const std::string& path) {
        if (!Exists(path)) return;  // a dangling by-id link
        const std::string canonical = Canonical(path);
        // Devices are deduplicated by canonical path; by-id links come first, so a device keeps
        // its by-id name and its ttyUSB alias is dropped.
        if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) return;
        seen.push_back(canonical);
        found.push_back(path);
    };

    for (const auto& path : ListPluggableDevices(roots)) add(path);

    // Built-in UARTs come after every adapter, so adapters get the lower COM numbers.
    auto uarts = List(roots.dev, "ttyS");
    std::sort(uarts.begin(), uarts.end(), NaturalLess);
    for (const auto& name : uarts)
        if (HasUart(roots, name)) add(roots.dev + "/" + name);
    return found;
}

}  // namespace kw
