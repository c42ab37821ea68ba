#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>

namespace kw::sim {

// The cartridge's end of the serial line: a pseudo-terminal master. The slave
// is held open too, so the master never reads as hung up while no loader has
// it open; its termios is left at the pty defaults (output post-processing
// on), so a loader that does not switch that off corrupts what it sends.
class PtyLine {
  public:
    PtyLine();  // throws std::system_error
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master; }
    // Waits until no loader holds the port's flock (it lets go last, after
    // putting the settings back); false when `limit` passed first or the
    // line is closed.
    bool WaitReleased(std::chrono::milliseconds limit) const;
    // Whether the port's termios record is exactly what it was when created.
    bool SettingsAsFound() const;
    // A UUCP lock file (LCK..name in /run/lock or /var/lock) left for the
    // port; empty when there is none.
    std::string LeftLockFile() const;
    // Whether the port is still marked exclusive (TIOCEXCL), which would
    // refuse the next non-root open; none when the kernel cannot tell.
    std::optional<bool> LeftExclusive() const;
    // Hangs up: the loader's next write on the slave fails with EIO.
    void Close();

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    termios m_initial{};
};

}  // namespace kw::sim
