/*
 * Opens a pseudo-terminal pair, keeps the slave descriptor open and runs a reader thread that
 * drains the master into a mutex-guarded string, up to a byte limit. StartReading starts that
 * thread. Hold, Release and StopReading only set atomics, which the reader checks at least every
 * 10 ms tick. StopReading joins the thread and returns the bytes, while Received and ReceivedCount
 * read them under the same mutex. CloseMaster can be reached from the reader (hang-up), the test
 * and the destructor, and closes the master only once.
 */
#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "tests/support/wait_until.h"

namespace kw::test {

namespace {

// 10 ms: how long the reader sleeps or waits for bytes before it looks at
// whether it is to stop.
constexpr auto kReaderTick = std::chrono::milliseconds(10);

// Reads errno as it is at the call and gives text such as "posix_openpt: " followed by the
// system's message.
std::runtime_error SystemError(const char* call) {
    return std::runtime_error(std::string(call) + ": " + std::strerror(errno));
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    // O_NOCTTY keeps the pty from becoming the test process's controlling terminal.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) throw SystemError("posix_openpt");
    char name[128] = {};
    // The order matters: the slave can only be opened after grantpt and unlockpt succeed, and
    // ptsname_r then fills `name` with its path.
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        ::close(m_master);
        throw SystemError("pseudo-terminal slave");
    }
    m_path = name;
    // This descriptor stays open until the destructor, independent of the program under test.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        ::close(m_master);
        throw SystemError(name);
    }
}

PseudoTerminal::~PseudoTerminal() {
    // The reader is joined before any descriptor is closed, so it never polls or reads a closed
    // one.
    StopReading();
    ::close(m_slave);
    CloseMaster();
}

termios PseudoTerminal::Settings() const {
    termios settings{};
    ::tcgetattr(m_slave, &settings);
    return settings;
}

void PseudoTerminal::StartReading(std::size_t limit, AtLimit atLimit) {
    // Cleared so that reading can start again after an earlier StopReading.
    m_stop = false;
    m_reader = std::thread([this, limit, atLimit] { Read(limit, atLimit); });
}

void PseudoTerminal::Hold() { m_held = true; }
void PseudoTerminal::Release() { m_held = false; }

std::string PseudoTerminal::StopReading() {
    m_stop = true;
    // The joinable check lets StopReading run without StartReading, or twice, as the destructor
    // does.
    if (m_reader.joinable()) m_reader.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

std::vector<std::uint8_t> PseudoTerminal::Received(std::size_t count) {
    // WaitUntil's result is ignored: after 1 s the bytes in so far are returned anyway, and a
    // count of 0 returns at once.
    WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_received.size() >= count;
        },
        std::chrono::seconds(1), std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<std::uint8_t>(m_received.begin(), m_received.end());
}

std::size_t PseudoTerminal::ReceivedCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received.size();
}

void PseudoTerminal::CloseMaster() {
    // The exchange to -1 makes whichever caller comes first the only one that closes the
    // descriptor.
    const int master = m_master.exchange(-1);
    if (master >= 0) ::close(master);
}

void PseudoTerminal::Read(std::size_t limit, AtLimit atLimit) {
    char buffer[4096];
    while (!m_stop) {
        std::size_t room = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Remaining room, clamped at zero: with limit 100 and 100 received it is 0, and with
            // the default SIZE_MAX it never gets there.
            room = limit - std::min(limit, m_received.size());
        }
        // On kHangUp the thread closes the master and ends, and m_received keeps everything read
        // so far.
        if (room == 0 && atLimit == AtLimit::kHangUp) {
            CloseMaster();
            return;
        }
        // Sleeping instead of reading leaves bytes in the pty queue, so once it fills the sender
        // blocks.
        if (room == 0 || m_held) {
            std::this_thread::sleep_for(kReaderTick);
            continue;
        }
        pollfd ready{m_master, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(kReaderTick.count())) <= 0) continue;
        // The read is capped by room, so with room 10 at most 10 bytes are taken even when 4096
        // wait, and m_received never passes the limit.
        const ssize_t got = ::read(m_master, buffer, std::min(room, sizeof buffer));
        if (got <= 0) continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.append(buffer, static_cast<std::size_t>(got));
    }
}

// Compares field by field, so padding inside termios never counts, and reads the speeds through
// cfgetispeed and cfgetospeed.
bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           a.c_line == b.c_line && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace kw::test
