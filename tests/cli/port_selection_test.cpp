// Which ports a download sends to, chosen on a device tree of the test's own
// (so no real device is looked at) with an opener that only pretends: the
// adapters that come and go, built-in ports only when named, --match, and two
// names of one device refused before any port is probed.
#include "cli/port_choice.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/support/temp_dir.h"

namespace kw::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Entries = std::map<std::string, std::string>;

// Free unless held; counts its probes.
class PretendOpener : public CommPortOpener {
  public:
    // Selection only probes, so Open is never needed and returns nothing.
    std::unique_ptr<CommPort> Open(const std::string&, OpenFailure&) override { return nullptr; }
    // Every call counts, so a test can prove that no probe happened. A held device fails as busy
    // with holder 4242, the pid that the skipped text quotes.
    bool Probe(const std::string& device, OpenFailure& failure) override {
        ++probes;
        if (held.count(device) == 0) return true;
        failure.device = device;
        failure.osError = EBUSY;
        failure.holderPid = 4242;
        return false;
    }
    // Keyed by device path, because Probe is given the device and not the COM name.
    std::set<std::string> held;
    int probes = 0;
};

// The names of the ports chosen, in order.
std::vector<std::string> Ports(const PortSelection& selection) {
    std::vector<std::string> names;
    for (const Target& target : selection.targets) names.push_back(target.port);
    return names;
}

// An FTDI adapter (ttyUSB0, with its by-id link), a CDC adapter (ttyACM0), a
// built-in UART (ttyS0).
class PortChoice : public ::testing::Test {
  protected:
    // dir is declared before roots, so it is already built when roots takes its paths from it;
    // swapping the two members would break that.
    PortChoice() : roots{dir / "dev", dir / "sys/class/tty"} {
        fs::create_directories(dir.Path() / "dev/serial/by-id");
        for (const char* name : {"ttyUSB0", "ttyACM0", "ttyS0"})
            std::ofstream(dir / ("dev/" + std::string(name)));
        // Relative to dev/serial/by-id, "../../ttyUSB0" resolves to dev/ttyUSB0.
        fs::create_symlink("../../ttyUSB0", dir.Path() / "dev/serial/by-id/usb-FTDI-if00");
        const fs::path usb = dir.Path() / "sys/devices/usb1/1-2";
        fs::create_directories(usb / "1-2:1.0");
        // Each attribute is written with a trailing newline, as sysfs files are read.
        for (const auto& [name, value] : Entries{{"idVendor", "0403"},
                                                 {"idProduct", "6001"},
                                                 {"product", "FT232R USB UART"},
                                                 {"manufacturer", "FTDI"},
                                                 {"serial", "A5028"}})
            std::ofstream(usb / name) << value << "\n";
        fs::create_directories(dir.Path() / "sys/class/tty/ttyUSB0");
        // From sys/class/tty/ttyUSB0, "../../../" reaches sys, so the link ends at the interface
        // folder, whose parent holds the USB attributes. ttyACM0 gets no sysfs entry and is known
        // only by its path.
        fs::create_directory_symlink("../../../devices/usb1/1-2/1-2:1.0",
                                     dir.Path() / "sys/class/tty/ttyUSB0/device");
        fs::create_directories(dir.Path() / "sys/class/tty/ttyS0/device");
        std::ofstream(dir / "sys/class/tty/ttyS0/type") << "4\n";
    }

    // Wraps SelectPorts with --all-ports set and the given --match values.
    PortSelection AllPorts(const PortMap& map, std::vector<std::string> matches = {}) {
        DownloadOptions options;
        options.allPorts = true;
        options.matches = std::move(matches);
        return SelectPorts(options, map, opener, roots);
    }
    std::string Dev(const std::string& name) const { return roots.dev + "/" + name; }

    test::TempDir dir;
    DeviceRoots roots;
    PretendOpener opener;
};

// --port takes the names KESTRELWING_PORTS may give, by the map's own rule.
TEST(PortArgument, TakesComNamesUpTo256AndPaths) {
    // COM names run from 1 to 256, in any letter case and without a leading zero; anything else is
    // accepted only as a path with a slash in it.
    for (const char* port : {"COM1", "com9", "COM12", "COM256", "/dev/ttyUSB0", "./tty"})
        EXPECT_TRUE(IsPortArgument(port)) << port;
    for (const char* port : {"COM0", "COM012", "COM257", "LPT1", "COM", ""})
        EXPECT_FALSE(IsPortArgument(port)) << port;
}

// With no variable and no settings, the two adapters become COM1 and COM2. The settings add COM5
// on top of them, while the variable alone gives only COM4, leaving the adapters out.
TEST_F(PortChoice, AllPortsTakesTheAdaptersAndLeavesABuiltInPortUnlessNamed) {
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        Entries settings;
        std::vector<std::string> ports;
    };
    const Case cases[] = {
        {"DevicesAlone", std::nullopt, {}, {"COM1", "COM2"}},
        {"UartNamedInTheSettings",
         std::nullopt,
         {{"COM5", Dev("ttyS0")}},
         {"COM1", "COM2", "COM5"}},
        {"UartNamedInTheVariable", "COM4=" + Dev("ttyS0"), {}, {"COM4"}},
    };
    for (const Case& c : cases) {
        const PortMap map = PortMap::Build(c.variable, c.settings, roots);
        const PortSelection chosen = AllPorts(map);
        EXPECT_EQ(Ports(chosen), c.ports) << c.name;
        EXPECT_EQ(chosen.sharedDevice, "") << c.name;
    }
    // Unnamed, the built-in port is still numbered COM3, but it is skipped and the reason is
    // given.
    const PortSelection unnamed = AllPorts(PortMap::Build(std::nullopt, {}, roots));
    EXPECT_THAT(unnamed.skipped, ElementsAre("COM3 (" + Dev("ttyS0") +
                                             ") skipped: a built-in port, taken only when named in "
                                             "KESTRELWING_PORTS"));
}

// Each value names one identity of ttyUSB0: USB id, maker in other letter case, product, or
// serial.
TEST_F(PortChoice, MatchTakesTheAdaptersItNamesAndSaysWhichItLeft) {
    const PortMap map = PortMap::Build(std::nullopt, {}, roots);
    for (const char* wanted : {"0403:6001", "ftdi", "FT232R USB UART", "A5028"}) {
        const PortSelection chosen = AllPorts(map, {wanted});
        EXPECT_THAT(Ports(chosen), ElementsAre("COM1")) << wanted;
        EXPECT_THAT(chosen.skipped,
                    ElementsAre("COM2 (" + Dev("ttyACM0") + ") skipped: not what --match names",
                                HasSubstr("COM3 (" + Dev("ttyS0") + ") skipped: a built-in port")))
            << wanted;
    }
    // Several --match values are alternatives, so one that fits is enough.
    EXPECT_THAT(Ports(AllPorts(map, {"0403:6015", "ftdi"})), ElementsAre("COM1"));
    EXPECT_TRUE(AllPorts(map, {"0403:6015"}).targets.empty());
    // unmatched is filled only when no port fits at all.
    EXPECT_TRUE(AllPorts(map, {"ftdi"}).unmatched.empty());
}

// A --match that names none of the ports says what it saw, so that the user
// can name one; a match that names a port held by another program is no
// port free, as before.
TEST_F(PortChoice, AMatchThatNamesNoneListsTheIdentitiesItSaw) {
    const PortMap map = PortMap::Build(std::nullopt, {}, roots);
    const PortSelection none = AllPorts(map, {"0403:6015"});
    EXPECT_TRUE(none.targets.empty());
    // An adapter with sysfs data is listed with its product, maker, serial and USB id; ttyACM0 by
    // its path alone.
    EXPECT_THAT(none.unmatched,
                ElementsAre(HasSubstr(Dev("ttyUSB0") + ": FT232R USB UART (FTDI, serial A5028)"
                                      ", USB id 0403:6001"),
                            Dev("ttyACM0")));

    // The match fits COM1, but the probe finds it busy. Since the match did name a port, unmatched
    // stays empty.
    opener.held.insert(map.Resolve("COM1"));
    const PortSelection held = AllPorts(map, {"ftdi"});
    EXPECT_TRUE(held.targets.empty());
    EXPECT_TRUE(held.unmatched.empty());
}

// The other port is still taken; the held one is skipped with the pid from its probe.
TEST_F(PortChoice, APortInUseIsLeftOutWithItsHolder) {
    opener.held.insert(Dev("ttyACM0"));
    const PortSelection chosen = AllPorts(PortMap::Build(std::nullopt, {}, roots));
    EXPECT_THAT(Ports(chosen), ElementsAre("COM1"));
    EXPECT_THAT(chosen.skipped,
                testing::Contains("COM2 (" + Dev("ttyACM0") + ") skipped: held by process 4242"));
}

TEST_F(PortChoice, TwoNamesOfOneDeviceAreFoundBeforeAnyProbe) {
    struct Case {
        const char* name;
        std::vector<std::string> ports;  // --port; empty: --all-ports
        std::string variable;
        const char* shared;
    };
    const std::string link = Dev("serial/by-id/usb-FTDI-if00");
    // Sameness is found by resolving names, links and letter case to one device: the by-id link
    // leads to ttyUSB0, and com2 and COM2 name one map entry.
    const Case cases[] = {
        {"SameNameTwice", {"COM1", "COM1"}, "COM1=" + Dev("ttyUSB0"), "COM1 and COM1"},
        {"NameAndPath", {"COM1", Dev("ttyUSB0")}, "COM1=" + Dev("ttyUSB0"), "COM1 and /"},
        {"PathAndLink", {Dev("ttyUSB0"), link}, "", "ttyUSB0 and /"},
        {"LetterCase", {"com2", "COM2"}, "COM2=" + Dev("ttyACM0"), "com2 and COM2"},
        {"AllPortsMapTwoNamesToOne",
         {},
         "COM1=" + link + ";COM2=" + Dev("ttyUSB0"),
         "COM1 and COM2"},
    };
    for (const Case& c : cases) {
        DownloadOptions options;
        options.ports = c.ports;
        options.allPorts = c.ports.empty();
        // Reset per case, so any probe within a case shows up.
        opener.probes = 0;
        const PortSelection chosen =
            SelectPorts(options, PortMap::Build(c.variable, {}, roots), opener, roots);
        // The two names are quoted as given, before "are one device (".
        EXPECT_THAT(chosen.sharedDevice, HasSubstr(c.shared)) << c.name;
        EXPECT_THAT(chosen.sharedDevice, HasSubstr(" are one device (")) << c.name;
        EXPECT_EQ(opener.probes, 0) << c.name;
    }
    // A link, a map name and a built-in path that lead to three different devices give no shared
    // device.
    DownloadOptions distinct;
    distinct.ports = {"COM1", "COM2", Dev("ttyS0")};
    EXPECT_EQ(
        SelectPorts(distinct, PortMap::Build("COM1=" + link + ";COM2=" + Dev("ttyACM0"), {}, roots),
                    opener, roots)
            .sharedDevice,
        "");
}

}  // namespace
}  // namespace kw::cli
