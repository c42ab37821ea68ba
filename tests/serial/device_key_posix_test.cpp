// Two names lead to one device when they share its key: links, a second
// path to the same node, relative paths; pseudo-terminals stand in for ports.

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "serial/device_key.h"
#include "tests/support/temp_dir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// A pseudo-terminal held open for the test's life. Device() is the slave's name, used as a port
// path, and both descriptors close in the destructor.
class Pty {
  public:
    Pty() {
        char name[128];
        // Throwing here ends the test with an error instead of running cases on a name that was
        // never filled.
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty");
        m_device = name;
    }
    ~Pty() {
        close(m_master);
        close(m_slave);
    }
    const std::string& Device() const { return m_device; }

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_device;
};

TEST(DeviceKey, NamesOfOneDeviceShareItAndOthersDoNot) {
    test::TempDir dir;
    const Pty one;
    const Pty two;
    // A chain of two links: link-to-link resolves through link to the first terminal.
    fs::create_symlink(one.Device(), dir / "link");
    fs::create_symlink(dir / "link", dir / "link-to-link");
    std::ofstream(dir / "plain");
    // Two names of one file with no link between them to follow.
    fs::create_hard_link(dir / "plain", dir / "plain-again");
    struct Case {
        std::string a;
        std::string b;
        bool same;
    };
    // A path that does not exist still has a key. Two spellings of it, one through a sub folder
    // that does not exist either, must still agree.
    const std::string missing = dir / "ttyUSB9";
    const Case cases[] = {
        {one.Device(), one.Device(), true},
        {one.Device(), dir / "link", true},
        {one.Device(), dir / "link-to-link", true},
        {one.Device(), two.Device(), false},
        {dir / "plain", dir / "plain-again", true},
        {dir / "plain", one.Device(), false},
        {missing, missing, true},
        {missing, dir / "sub/../ttyUSB9", true},
        {missing, dir / "ttyUSB8", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceKey(c.a) == DeviceKey(c.b), c.same) << c.a << " and " << c.b;
}

// A relative name is resolved against the working directory at the time of the call.
TEST(DeviceKey, ARelativePathIsTheAbsoluteOne) {
    test::TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    const std::string relative = DeviceKey("ttyUSB9");
    // The working directory is put back before the check and before dir is removed.
    fs::current_path(before);
    EXPECT_EQ(relative, DeviceKey(dir / "ttyUSB9"));
}

}  // namespace
}  // namespace kw
