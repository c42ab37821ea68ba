// kestrelwing-cli ports: the COM names, their devices and whether each is free.
#include <gmock/gmock.h>

#include "e2e_support.h"

namespace kw::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The line `ports` prints for `name`, without its end.
std::string LineOf(const std::string& out, const std::string& name) {
    const auto at = out.find(name + " ");
    if (at == std::string::npos) return std::string();
    return out.substr(at, out.find('\n', at) - at);
}

TEST(PortsTest, ShowsEachComNameWithItsDeviceAndState) {
    TempDir dir;
    PseudoTerminal free;
    PseudoTerminal held;
    const PortHolder holder(held.Device());
    WriteText(dir / "plain-file", "");
    const std::string missing = (dir / "ttyUSB7").string();
    const std::string plain = (dir / "plain-file").string();

    const RunResult ports =
        RunCli(dir, {"ports"},
               {{"KESTRELWING_PORTS", "COM1=" + free.Device() + ";COM2=" + missing +
                                          ";COM3=" + held.Device() + ";COM9=" + plain}});

    EXPECT_EQ(ports.status, 0) << ports.err;
    struct Expected {
        const char* name;
        std::string device;
        std::string state;
    };
    for (const Expected& e :
         {Expected{"COM1", free.Device(), "free"}, Expected{"COM2", missing, "absent"},
          Expected{"COM3", held.Device(), "held by process " + std::to_string(getpid())},
          Expected{"COM4", "-", "no device"}, Expected{"COM9", plain, "not a serial device"}}) {
        const std::string line = LineOf(ports.out, e.name);
        EXPECT_THAT(line, HasSubstr(" " + e.device + " ")) << ports.out;
        EXPECT_THAT(line, HasSubstr(e.state)) << ports.out;
    }
    // The variable is the whole map: nothing else is probed or listed.
    EXPECT_THAT(ports.out, Not(HasSubstr("without a COM name")));
    EXPECT_THAT(ports.out, HasSubstr("KESTRELWING_PORTS"));
}

TEST(PortsTest, ProbingLeavesNoLockAndTheSettingsAsFound) {
    TempDir dir;
    Simulator sim(dir, {"--idle-timeout", "60"});

    const RunResult ports = RunCli(dir, {"ports"}, {{"KESTRELWING_PORTS", "COM1=" + sim.Device()}});

    EXPECT_EQ(ports.status, 0) << ports.err;
    EXPECT_THAT(LineOf(ports.out, "COM1"), HasSubstr("free"));
    sim.Stop();
    sim.Wait();
    ExpectPortLeftAsFound(sim);
}

}  // namespace
}  // namespace kw::test
