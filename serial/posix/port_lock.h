#pragma once

// UUCP lock files (LCK..ttyUSB0 in /run/lock or /var/lock), which other serial
// programs (minicom, picocom, ModemManager's peers, ...) take and honour, and
// the flock holder lookup in /proc/locks.

#include <string>
#include <vector>

#include "serial/comm_port.h"

namespace kw::posix {

// The directories searched by default, in order.
std::vector<std::string> DefaultLockDirs();

// "LCK..<base name of the device's real path>".
std::string LockFileName(const std::string& realDevicePath);

// The pid a lock file names (ASCII, "%10d\n" in the HDB format, or a binary
// int of the old format); 0 when the file holds none. `exists` tells whether
// the file was there.
long ReadLockPid(const std::string& path, bool& exists);

bool ProcessAlive(long pid);

// Whether one of `dirs` is a folder this process may create lock files in;
// without one, ports are held by flock and TIOCEXCL alone, which programs
// that look only for lock files do not see.
bool CanCreateLockFiles(const std::vector<std::string>& dirs);

class PortLock {
  public:
    PortLock() = default;
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;
    PortLock(PortLock&& other) noexcept : m_path(std::move(other.m_path)) { other.m_path.clear(); }
    PortLock& operator=(PortLock&& other) noexcept;
    ~PortLock() { Release(); }

    // Whether a live process (this one included) holds a lock file for
    // `lockName` in one of `dirs`; fills failure (EBUSY, holderPid, lockFile)
    // when one does. A stale file, whose process is gone, does not count.
    static bool HeldByOther(const std::vector<std::string>& dirs, const std::string& lockName,
                            OpenFailure& failure);

    // Refuses (false, failure filled) when another holds the lock; otherwise
    // removes stale files and creates ours, with our pid, in the first
    // writable directory. When no directory is writable it goes on without a
    // lock file (true, Path() empty): flock and TIOCEXCL still hold.
    bool Acquire(const std::vector<std::string>& dirs, const std::string& lockName,
                 OpenFailure& failure);

    // Removes our lock file (only while it still names this process).
    void Release();
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

// The pid holding an exclusive flock on the file open at `fd`, from
// /proc/locks; 0 when not found.
long FindFlockHolder(int fd);

}  // namespace kw::posix
