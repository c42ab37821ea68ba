#pragma once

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
    // Hangs up: the loader's next write on the slave fails with EIO.
    void Close();

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

}  // namespace kw::sim
