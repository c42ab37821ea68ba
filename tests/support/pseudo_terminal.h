#pragma once

#include <termios.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kw::test {

// A pseudo-terminal standing in for a serial device: the program under test
// opens the slave by its path; the test reads what arrives on the master,
// on a thread of its own, as a device that takes all, stalls or hangs up.
class PseudoTerminal {
  public:
    // What the reader does once `limit` bytes are in.
    enum class AtLimit {
        kStopReading,  // a stalled device: the line stays open, its queue fills
        kHangUp,       // the master is closed, as a device that goes away
    };

    // Throws when the system has no pseudo-terminal to give.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& Path() const { return m_path; }
    // Held open for the whole test: the line lives while the program has
    // it closed, and its settings can be read and set from outside.
    int SlaveFd() const { return m_slave; }
    // The slave's settings as the system has them.
    termios Settings() const;

    void StartReading(std::size_t limit = SIZE_MAX, AtLimit atLimit = AtLimit::kStopReading);
    // Until Release(), the reader takes nothing, so the sender blocks once
    // the line's queue is full. May come before StartReading().
    void Hold();
    void Release();
    // Ends the reader; returns every byte it read.
    std::string StopReading();

    // Waits until `count` bytes are in, or 1 s has passed; returns those in.
    std::vector<std::uint8_t> Received(std::size_t count = 0);
    std::size_t ReceivedCount() const;

    // The device goes: the pts node goes with the master.
    void CloseMaster();

  private:
    void Read(std::size_t limit, AtLimit atLimit);

    std::atomic<int> m_master{-1};  // the reader closes it on a hang-up
    int m_slave = -1;
    std::string m_path;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_held{false};
    mutable std::mutex m_mutex;
    std::string m_received;
};

// Every field the same, the line speeds included.
bool SameSettings(const termios& a, const termios& b);

}  // namespace kw::test
