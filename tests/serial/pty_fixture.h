#pragma once

// A pseudo-terminal for the POSIX backend's tests: the test's port opens the
// slave by its path; a reader thread collects what arrives on the master.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kw::test {

class Pty {
  public:
    Pty() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
        char name[128] = {};
        if (::ptsname_r(m_master, name, sizeof name) != 0) return;
        m_path = name;
        // Held open for the whole test, so the pty lives and its settings can
        // be read from outside the port.
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Pty() {
        StopReading();
        if (m_slave >= 0) ::close(m_slave);
        CloseMaster();
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool Ok() const { return m_master >= 0 && m_slave >= 0 && !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    int Slave() const { return m_slave; }
    int Master() const { return m_master; }

    // Reads everything that arrives; with `limit`, stops reading after that
    // many bytes (a stalled device) or, with `hangUp`, closes the master then.
    void StartReading(std::size_t limit = SIZE_MAX, bool hangUp = false) {
        m_stop = false;
        m_reader = std::thread([this, limit, hangUp] {
            std::vector<std::uint8_t> buffer(4096);
            while (!m_stop) {
                std::size_t room = buffer.size();
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    if (m_received.size() >= limit) {
                        if (hangUp) {
                            CloseMaster();
                            return;
                        }
                        room = 0;
                    } else {
                        room = std::min(room, limit - m_received.size());
                    }
                }
                if (room == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                struct pollfd p = {m_master, POLLIN, 0};
                if (::poll(&p, 1, 10) <= 0) continue;
                const ssize_t n = ::read(m_master, buffer.data(), room);
                if (n <= 0) continue;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.insert(m_received.end(), buffer.begin(), buffer.begin() + n);
            }
        });
    }

    void StopReading() {
        m_stop = true;
        if (m_reader.joinable()) m_reader.join();
    }

    // Waits until `count` bytes have arrived (or a second has passed).
    std::vector<std::uint8_t> Received(std::size_t count = 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_received.size() >= count || std::chrono::steady_clock::now() > until)
                    return m_received;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void CloseMaster() {
        if (m_master >= 0) ::close(m_master);
        m_master = -1;
    }

    // The slave's settings as the system has them, every field.
    struct termios Settings() const {
        struct termios t;
        std::memset(&t, 0, sizeof t);
        ::tcgetattr(m_slave, &t);
        return t;
    }

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::uint8_t> m_received;
};

inline bool SameSettings(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b) &&
           std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace kw::test
