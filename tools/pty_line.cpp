/*
 * Creates a pty pair with openpty, makes the master nonblocking and both ends close-on-exec, and
 * records the slave's path and initial termios. After a loader has used the port, WaitReleased
 * watches the flock on the held slave. SettingsAsFound, LeftLockFile and LeftExclusive then check
 * what the loader left behind. Close releases both descriptors and can be called more than once.
 */
#include "pty_line.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace kw::sim {

namespace {

[[noreturn]] void ThrowErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// FD_CLOEXEC is set with F_SETFD, while the status flags are OR-ed into the existing ones. With
// statusFlags 0 only close-on-exec changes.
void SetFlags(int fd, int statusFlags) {
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) < 0) ThrowErrno("fcntl");
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | statusFlags) < 0) ThrowErrno("fcntl");
}

}  // namespace

PtyLine::PtyLine() {
    // No termios and no window size: the slave keeps the pty defaults.
    if (openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) < 0) ThrowErrno("openpty");
    try {
        // A nonblocking master lets a read find nothing with EAGAIN instead of stalling the
        // receiver.
        SetFlags(m_master, O_NONBLOCK);
        SetFlags(m_slave, 0);
        char name[128];
        // ttyname_r returns its error number instead of setting errno, so that number is passed
        // on.
        if (const int err = ttyname_r(m_slave, name, sizeof name))
            throw std::system_error(err, std::generic_category(), "ttyname_r");
        m_slavePath = name;
        if (tcgetattr(m_slave, &m_initial) != 0) ThrowErrno("tcgetattr");
    } catch (...) {
        // Any failure after openpty closes both descriptors before the exception leaves the
        // constructor.
        Close();
        throw;
    }
}

PtyLine::~PtyLine() { Close(); }

bool PtyLine::WaitReleased(std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (m_slave >= 0) {
        // flock locks belong to each open file description, so a loader's lock on its own open of
        // the slave refuses ours. Success means none is held, and the lock is dropped at once.
        if (flock(m_slave, LOCK_EX | LOCK_NB) == 0) {
            flock(m_slave, LOCK_UN);
            return true;
        }
        // Any error other than EWOULDBLOCK ends the wait with false, as does passing the deadline.
        // Otherwise it retries every 10 ms.
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string PtyLine::LeftLockFile() const {
    // For example /dev/pts/3 gives LCK..3, which is looked for in each directory in turn.
    const std::string name = "LCK.." + std::filesystem::path(m_slavePath).filename().string();
    for (const char* dir : {"/run/lock", "/var/lock"}) {
        const std::filesystem::path lock = std::filesystem::path(dir) / name;
        std::error_code ignored;
        if (std::filesystem::exists(lock, ignored)) return lock.string();
    }
    return std::string();
}

std::optional<bool> PtyLine::LeftExclusive() const {
#ifdef TIOCGEXCL
    int exclusive = 0;
    // Only where TIOCGEXCL is defined and the ioctl succeeds; otherwise the answer is none.
    if (m_slave >= 0 && ioctl(m_slave, TIOCGEXCL, &exclusive) == 0) return exclusive != 0;
#endif
    return std::nullopt;
}

// Field by field: a whole-struct compare would also compare its padding,
// which no initialisation need clear.
bool PtyLine::SettingsAsFound() const {
    termios now{};
    if (m_slave < 0 || tcgetattr(m_slave, &now) != 0) return false;
    const termios& was = m_initial;
    return now.c_iflag == was.c_iflag && now.c_oflag == was.c_oflag &&
           now.c_cflag == was.c_cflag && now.c_lflag == was.c_lflag && now.c_line == was.c_line &&
           std::memcmp(now.c_cc, was.c_cc, sizeof now.c_cc) == 0 &&
           cfgetispeed(&now) == cfgetispeed(&was) && cfgetospeed(&now) == cfgetospeed(&was);
}

void PtyLine::Close() {
    if (m_master >= 0) close(m_master);
    if (m_slave >= 0) close(m_slave);
    // Both are reset to -1, so a later Close or the destructor closes nothing twice.
    m_master = m_slave = -1;
}

}  // namespace kw::sim
