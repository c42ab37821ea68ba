/*
 * Keeps UUCP lock files for serial devices and finds flock holders. Inspect reads a lock file
 * through ReadLockPid and ProcessAlive and rates it absent, held or stale. HeldByOther and Acquire
 * apply Inspect to each distinct existing directory, and Acquire also removes stale files and
 * publishes its own by link. A PortLock owns at most one path, which Release unlinks only while
 * the file still names this process. FindFlockHolder matches a device's inode and device numbers
 * against /proc/locks.
 */
#include "serial/posix/port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace kw::posix {
namespace {

// An unreadable lock file younger than this may be one being written right
// now by another program: it counts as held.
constexpr std::time_t kFreshSeconds = 10;

std::string RealDir(const std::string& dir) {
    char buffer[PATH_MAX];
    // A directory that does not exist or cannot be resolved gives an empty string, which
    // ExistingDirs skips.
    if (::realpath(dir.c_str(), buffer) == nullptr) return std::string();
    return buffer;
}

// The existing directories of `dirs`, each once (/var/lock is often a link to
// /run/lock).
std::vector<std::string> ExistingDirs(const std::vector<std::string>& dirs) {
    std::vector<std::string> out;
    std::vector<std::string> seen;
    for (const auto& dir : dirs) {
        const std::string real = RealDir(dir);
        if (real.empty()) continue;
        bool dup = false;
        for (const auto& s : seen) dup = dup || s == real;
        if (dup) continue;
        seen.push_back(real);
        // The name as given is kept, not its real path, so lock paths are built from the caller's
        // spelling of the directory.
        out.push_back(dir);
    }
    return out;
}

// What a lock file found says.
enum class LockState { kAbsent, kHeld, kStale };

LockState Inspect(const std::string& path, long& pid) {
    bool exists = false;
    // exists is also true when the file is there but cannot be opened (EACCES, or ELOOP for a
    // symlink under O_NOFOLLOW); the pid is then 0.
    pid = ReadLockPid(path, exists);
    if (!exists) return LockState::kAbsent;
    if (pid > 0) return ProcessAlive(pid) ? LockState::kHeld : LockState::kStale;
    struct stat st;
    // A file with no usable pid is held only while its mtime is under kFreshSeconds old: written 3
    // s ago it is held, written 30 s ago it is stale and may be removed.
    if (::stat(path.c_str(), &st) == 0 && std::time(nullptr) - st.st_mtime < kFreshSeconds)
        return LockState::kHeld;
    return LockState::kStale;
}

void Refuse(OpenFailure& failure, const std::string& path, long pid) {
    // EBUSY here makes ClassifyOpenFailure answer kHeld even when the pid is 0.
    failure.osError = EBUSY;
    failure.holderPid = pid;
    failure.lockFile = path;
}

}  // namespace

std::vector<std::string> DefaultLockDirs() { return {"/run/lock", "/var/lock"}; }

std::string LockFileName(const std::string& realDevicePath) {
    const auto slash = realDevicePath.find_last_of('/');
    // "/dev/ttyUSB0" gives "LCK..ttyUSB0"; a name without a slash is used whole.
    return "LCK.." +
           (slash == std::string::npos ? realDevicePath : realDevicePath.substr(slash + 1));
}

long ReadLockPid(const std::string& path, bool& exists) {
    exists = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Any error but ENOENT means a file is there, e.g. one that cannot be read, so callers
        // treat it as present.
        exists = errno != ENOENT;
        return 0;
    }
    exists = true;
    char buffer[64] = {};
    // One byte is kept back so the zeroed buffer stays NUL-terminated for strtol.
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return 0;
    // Exactly sizeof(int) bytes that are not all digits, spaces or newlines are taken as a raw
    // native int; with a 4-byte int, the text "123\n" still goes to strtol.
    if (n == sizeof(int)) {  // the old binary format, a native int
        bool printable = true;
        for (ssize_t i = 0; i < n; ++i)
            printable = printable && (buffer[i] == ' ' || buffer[i] == '\n' ||
                                      (buffer[i] >= '0' && buffer[i] <= '9'));
        if (!printable) {
            int value = 0;
            std::memcpy(&value, buffer, sizeof value);
            return value > 0 ? value : 0;
        }
    }
    char* end = nullptr;
    // strtol skips the leading spaces of the "%10ld\n" layout: "      4321\n" gives 4321; text
    // without digits, or a pid of 0 or less, gives 0.
    const long value = std::strtol(buffer, &end, 10);
    if (end == buffer || value <= 0) return 0;
    return value;
}

bool ProcessAlive(long pid) {
    // Values beyond INT_MAX would not survive the cast to pid_t, so they count as dead.
    if (pid <= 0 || pid > INT_MAX) return false;
    // Signal 0 only checks that the process exists; EPERM means it exists but cannot be signalled
    // by us.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool CanCreateLockFiles(const std::vector<std::string>& dirs) {
    for (const auto& dir : ExistingDirs(dirs)) {
        struct stat st {};
        // Creating a file in a directory needs both write and search permission on it.
        if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            ::access(dir.c_str(), W_OK | X_OK) == 0)
            return true;
    }
    return false;
}

PortLock& PortLock::operator=(PortLock&& other) noexcept {
    if (this != &other) {
        // Our own lock file is released before the other's path is taken over.
        Release();
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

bool PortLock::HeldByOther(const std::vector<std::string>& dirs, const std::string& lockName,
                           OpenFailure& failure) {
    for (const auto& dir : ExistingDirs(dirs)) {
        const std::string path = dir + "/" + lockName;
        long pid = 0;
        if (Inspect(path, pid) == LockState::kHeld) {
            Refuse(failure, path, pid);
            return true;
        }
    }
    return false;
}

bool PortLock::Acquire(const std::vector<std::string>& dirs, const std::string& lockName,
                       OpenFailure& failure) {
    // Drops any lock this object already held, so a repeated call does not leave an old file
    // behind.
    Release();
    const std::vector<std::string> existing = ExistingDirs(dirs);
    // Refuse when any directory holds a live lock; clear stale ones.
    for (const auto& dir : existing) {
        const std::string path = dir + "/" + lockName;
        long pid = 0;
        const LockState state = Inspect(path, pid);
        if (state == LockState::kHeld) {
            Refuse(failure, path, pid);
            return false;
        }
        // A stale file is removed so link can place ours; if the unlink fails, the link below
        // meets EEXIST and inspects again.
        if (state == LockState::kStale) ::unlink(path.c_str());
    }
    // Take ours: written to a private file first and linked into place, so no
    // reader ever sees it half written and two takers cannot both win.
    char content[16];
    // The HDB layout: pid 4321 gives "      4321\n", 11 bytes, within the 16-byte buffer.
    std::snprintf(content, sizeof content, "%10ld\n", static_cast<long>(::getpid()));
    for (const auto& dir : existing) {
        const std::string path = dir + "/" + lockName;
        // The temp name carries our pid, e.g. /run/lock/.LCK..ttyUSB0.4321, so two takers do not
        // write the same temp file.
        const std::string temp = dir + "/." + lockName + "." + std::to_string(::getpid());
        const int fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) continue;  // not writable: try the next, or go on without
        const auto len = std::strlen(content);
        const bool written = ::write(fd, content, len) == static_cast<ssize_t>(len);
        ::fchmod(fd, 0644);
        ::close(fd);
        if (!written) {
            ::unlink(temp.c_str());
            continue;
        }
        // link fails with EEXIST when the name exists, so only one taker can place the file; a
        // stale file found here is removed and the link tried again, up to three tries in all.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (::link(temp.c_str(), path.c_str()) == 0) {
                ::unlink(temp.c_str());
                m_path = path;
                return true;
            }
            // Any other error, such as a file system without hard links, gives up on this
            // directory and moves to the next.
            if (errno != EEXIST) break;
            long pid = 0;  // someone took it meanwhile
            const LockState state = Inspect(path, pid);
            if (state == LockState::kHeld) {
                ::unlink(temp.c_str());
                Refuse(failure, path, pid);
                return false;
            }
            if (state == LockState::kStale) ::unlink(path.c_str());
        }
        ::unlink(temp.c_str());
    }
    return true;  // no lock directory we can write: flock and TIOCEXCL only
}

void PortLock::Release() {
    // Nothing is owned after a move, a Release, or an Acquire that ran without a lock file.
    if (m_path.empty()) return;
    bool exists = false;
    // The pid check keeps us from removing a file that another process wrote after judging ours
    // stale.
    if (ReadLockPid(m_path, exists) == static_cast<long>(::getpid())) ::unlink(m_path.c_str());
    m_path.clear();
}

long FindFlockHolder(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return 0;
    // Where /proc/locks cannot be read the loop does not run and 0 is returned.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 00:05:567 0 EOF"; blocked waiters
        // carry "->" and are not holders.
        std::istringstream in(line);
        std::string index, kind, mode, access, where;
        long pid = 0;
        if (!(in >> index >> kind)) continue;
        // A waiter line has "->" where the kind stands, so it is skipped before the other fields
        // are read.
        if (kind == "->") continue;
        if (!(in >> mode >> access >> pid >> where)) continue;
        if (kind != "FLOCK") continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        // The device numbers are read as hex and the inode as decimal: "00:05:567" gives major 0,
        // minor 5, inode 567, matched against fstat of fd.
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (inode == static_cast<unsigned long long>(st.st_ino) && major == ::major(st.st_dev) &&
            minor == ::minor(st.st_dev))
            return pid;
    }
    return 0;
}

}  // namespace kw::posix
