/*
 * Turns a failed open into a cause and gathers what a message about it needs. ClassifyOpenFailure
 * ranks a found holder first, then the kind of file at the device path, then the errno. AccessOf
 * reports the device's owner, group and group permissions. ProcessName reads a holder's name from
 * /proc, and LockDirectoryWarning says when no default lock directory can take a lock file.
 */
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "serial/open_failure.h"
#include "serial/posix/port_lock.h"

namespace kw {

OpenCause ClassifyOpenFailure(const OpenFailure& failure) {
    // A pid found from a lock file or a flock wins over any errno, so a held port is not reported
    // as absent or denied.
    if (failure.holderPid != 0) return OpenCause::kHeld;
    // A FIFO without a reader refuses with ENXIO, as an unplugged adapter
    // does: what is there decides.
    struct stat st {};
    // An empty device path skips this check and goes straight to the errno; a path that stat
    // cannot reach also falls through, so ENOENT gives kAbsent.
    if (!failure.device.empty() && stat(failure.device.c_str(), &st) == 0 && !S_ISCHR(st.st_mode))
        return OpenCause::kNotSerial;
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

DeviceAccess AccessOf(const std::string& device) {
    DeviceAccess access;
    struct stat st {};
    if (stat(device.c_str(), &st) != 0) return access;
    access.known = true;
    access.groupIsRoot = st.st_gid == 0;
    access.groupReadWrite = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // One buffer serves both lookups: the group name is copied into access.group before getpwuid_r
    // reuses the buffer, so these two steps must stay in this order.
    char buffer[4096];
    group groupEntry{};
    group* groupFound = nullptr;
    // When the id has no entry, or the lookup fails, the number is shown instead, e.g. gid 20
    // gives "20".
    access.group =
        getgrgid_r(st.st_gid, &groupEntry, buffer, sizeof buffer, &groupFound) == 0 && groupFound
            ? groupFound->gr_name
            : std::to_string(st.st_gid);
    passwd userEntry{};
    passwd* userFound = nullptr;
    access.owner =
        getpwuid_r(st.st_uid, &userEntry, buffer, sizeof buffer, &userFound) == 0 && userFound
            ? userFound->pw_name
            : std::to_string(st.st_uid);
    return access;
}

std::string ProcessName(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    // A process that is gone leaves the stream failed and the name empty.
    std::getline(comm, name);
    return name;
}

std::string LockDirectoryWarning() {
    const std::vector<std::string> dirs = posix::DefaultLockDirs();
    // An empty string means no warning: at least one existing directory can take a lock file.
    if (posix::CanCreateLockFiles(dirs)) return std::string();
    std::string list;
    // Joins with ", ": the defaults give "/run/lock, /var/lock".
    for (const auto& dir : dirs) list += (list.empty() ? "" : ", ") + dir;
    return "No lock directory (" + list +
           ") can take a lock file: programs that look only for lock files will not see that "
           "the port is in use.";
}

}  // namespace kw
