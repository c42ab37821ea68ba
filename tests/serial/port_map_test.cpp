// The port map: KESTRELWING_PORTS as the whole map, settings entries, and the
// order in which the devices present get the remaining COM names (on a device
// tree of the test's own, so no real device is looked at).

#include "serial/port_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/fake_comm_port.h"
#include "tests/support/temp_dir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using Entries = std::map<std::string, std::string>;

// A set variable replaces the settings completely. COM3 from the settings resolves to nothing, and
// names are matched without regard to case.
TEST(PortMapVariable, IsTheWholeMap) {
    const PortMap map = PortMap::Build(std::string("COM1=/dev/pts/3;COM2=/dev/ttyUSB0"),
                                       Entries{{"COM3", "/dev/ttyS9"}});
    EXPECT_TRUE(map.FromVariable());
    EXPECT_EQ(map.Resolve("COM1"), "/dev/pts/3");
    EXPECT_EQ(map.Resolve("com2"), "/dev/ttyUSB0");
    EXPECT_EQ(map.Resolve("COM3"), "");  // the settings do not count
    EXPECT_EQ(map.Resolve("COM4"), "");
    // While the variable is in use, no device is left without a name.
    EXPECT_TRUE(map.Unnamed().empty());
    EXPECT_EQ(map.Names(), (Strings{"COM1", "COM2"}));
}

// An empty string still counts as a set variable, unlike std::nullopt. The settings entry is
// dropped, and the ttyUSB0 in the test's device tree gets no name.
TEST(PortMapVariable, SetButEmptyMapsNothingAndProbesNothing) {
    test::TempDir dir;
    fs::create_directories(dir.Path() / "dev");
    std::ofstream(dir / "dev/ttyUSB0");
    const DeviceRoots roots{dir / "dev", dir / "sys"};
    const PortMap map = PortMap::Build(std::string(), Entries{{"COM1", "/dev/x"}}, roots);
    EXPECT_EQ(map.Resolve("COM1"), "");
    EXPECT_TRUE(map.Entries().empty());
    EXPECT_TRUE(map.Unnamed().empty());
}

// Spaces around a name and a path are trimmed. COM0 and COM257 are out of range, LPT1 is not a COM
// name, COM2= has no path, junk has no '=', and COM01 and COM1x have extra characters. All of
// these are refused.
TEST(PortMapVariable, IgnoresEntriesThatAreNotComNamesWithPathsAndKeepsThemForAWarning) {
    const PortMap map = PortMap::Build(
        std::string(" COM1 = /dev/a ;COM0=/dev/b;COM257=/dev/c;LPT1=/dev/d;COM2=;junk;;COM3=/dev/e"
                    ";COM01=/dev/f;COM1x=/dev/g"),
        Entries{});
    EXPECT_EQ(map.Entries(), (Entries{{"COM1", "/dev/a"}, {"COM3", "/dev/e"}}));
    // Refused entries are kept in the order written, for a warning. The empty segment between ";;"
    // is dropped silently and is not listed.
    EXPECT_EQ(map.IgnoredEntries(), (Strings{"COM0=/dev/b", "COM257=/dev/c", "LPT1=/dev/d", "COM2=",
                                             "junk", "COM01=/dev/f", "COM1x=/dev/g"}));
}

// A bench of more than nine adapters: the variable names them up to COM256,
// listed and resolved in the order of their numbers.
TEST(PortMapVariable, TakesComNamesUpToCom256) {
    // Names are ordered by their number, not by string, so COM10 comes after COM2. The lower-case
    // com2 is stored as COM2.
    const PortMap map = PortMap::Build(
        std::string("COM10=/dev/j;com2=/dev/b;COM16=/dev/p;COM256=/dev/z;COM1=/dev/a"), Entries{});
    EXPECT_TRUE(map.IgnoredEntries().empty());
    EXPECT_EQ(map.Names(), (Strings{"COM1", "COM2", "COM10", "COM16", "COM256"}));
    EXPECT_EQ(map.Resolve("com16"), "/dev/p");
    EXPECT_EQ(map.Resolve("COM256"), "/dev/z");
    EXPECT_TRUE(map.IsNamed("COM10"));
}

// The later com1 wins, and the earlier entry is listed as ignored with its text as written. The
// trailing ';' adds nothing to either list.
TEST(PortMapVariable, ANameGivenTwiceKeepsTheLastAndIgnoresTheFirst) {
    const PortMap map =
        PortMap::Build(std::string("COM1=/dev/a;COM2=/dev/b;com1=/dev/c;"), Entries{});
    EXPECT_EQ(map.Entries(), (Entries{{"COM1", "/dev/c"}, {"COM2", "/dev/b"}}));
    EXPECT_EQ(map.IgnoredEntries(), (Strings{"COM1=/dev/a"}));
}

TEST(PortMapVariable, AWellFormedOrEmptyVariableIgnoresNothing) {
    // Spaces around an entry and a trailing or lone separator are well formed.
    for (const char* value : {"", ";", "COM1=/dev/a", " COM9 = /dev/b ;"})
        EXPECT_TRUE(PortMap::Build(std::string(value), Entries{}).IgnoredEntries().empty())
            << value;
}

#ifndef _WIN32
TEST(PortMapVariable, FromEnvironmentReadsIt) {
    // The value is saved so it can be restored whether or not it was set. This leaves the
    // environment as found for the other tests.
    const char* saved = std::getenv(PortMap::kEnvironmentVariable);
    const std::string keep = saved ? saved : "";
    ::setenv(PortMap::kEnvironmentVariable, "COM5=/dev/pts/7", 1);
    // The map is built before the variable is restored, because FromEnvironment reads it at the
    // time of the call.
    const PortMap map = PortMap::FromEnvironment();
    if (saved)
        ::setenv(PortMap::kEnvironmentVariable, keep.c_str(), 1);
    else
        ::unsetenv(PortMap::kEnvironmentVariable);
    EXPECT_EQ(map.Resolve("COM5"), "/dev/pts/7");
    EXPECT_TRUE(map.FromVariable());
}
#endif

#ifndef _WIN32
// HotplugState reports the variable as a NAME=value string. Adding a second entry changes the
// state, so a caller comparing two states sees the change.
TEST(PortMapVariable, HotplugStateFollowsTheVariableAlone) {
    const char* saved = std::getenv(PortMap::kEnvironmentVariable);
    const std::string keep = saved ? saved : "";
    ::setenv(PortMap::kEnvironmentVariable, "COM1=/dev/pts/3", 1);
    const auto one = PortMap::HotplugState();
    ::setenv(PortMap::kEnvironmentVariable, "COM1=/dev/pts/3;COM2=/dev/pts/4", 1);
    const auto two = PortMap::HotplugState();
    if (saved)
        ::setenv(PortMap::kEnvironmentVariable, keep.c_str(), 1);
    else
        ::unsetenv(PortMap::kEnvironmentVariable);
    EXPECT_EQ(one, (Strings{"KESTRELWING_PORTS=COM1=/dev/pts/3"}));
    EXPECT_NE(one, two);
}
#endif

// Anything that looks like a path is returned unchanged: a leading '/', a leading "./", or the
// Windows device prefix "\\.\". A bare name that is not a COM name, a COM name with a space, and
// the empty string all resolve to "".
TEST(PortMapResolve, APathIsUsedAsIs) {
    const PortMap map = PortMap::Explicit({{"COM1", "/dev/ttyUSB0"}});
    EXPECT_EQ(map.Resolve("/dev/pts/4"), "/dev/pts/4");
    EXPECT_EQ(map.Resolve("./ttyX"), "./ttyX");
    EXPECT_EQ(map.Resolve("\\\\.\\COM12"), "\\\\.\\COM12");
    EXPECT_EQ(map.Resolve("COM1"), "/dev/ttyUSB0");
    EXPECT_EQ(map.Resolve("COM 1"), "");
    EXPECT_EQ(map.Resolve("ttyUSB0"), "");
    EXPECT_EQ(map.Resolve(""), "");
}

// ComName accepts only COM1 to COM9. MappedComName accepts up to COM256. Both ignore case, return
// the upper-case form, and refuse leading zeros.
TEST(PortMapResolve, ComNames) {
    EXPECT_EQ(PortMap::ComName("com9"), "COM9");
    EXPECT_EQ(PortMap::ComName("COM0"), "");
    EXPECT_EQ(PortMap::ComName("COM10"), "");
    EXPECT_EQ(PortMap::ComName("CON1"), "");
    EXPECT_EQ(PortMap::MappedComName("com10"), "COM10");
    EXPECT_EQ(PortMap::MappedComName("COM256"), "COM256");
    EXPECT_EQ(PortMap::MappedComName("COM257"), "");
    EXPECT_EQ(PortMap::MappedComName("COM010"), "");
}

#ifndef _WIN32
// A device tree: by-id link to ttyUSB0, ttyACM0, ttyUSB2, ttyUSB10, ttyS0 with
// a UART, ttyS1 with none (type 0), ttyS2 with no device in sysfs.
class DeviceTree : public ::testing::Test {
  protected:
    // Both roots point into the temp dir, so listing and origin checks never touch the real /dev
    // or /sys.
    DeviceTree() : roots{dir / "dev", dir / "sys"} {
        fs::create_directories(dir.Path() / "dev/serial/by-id");
        for (const char* name : {"ttyUSB0", "ttyACM0", "ttyUSB2", "ttyUSB10", "ttyS0", "ttyS1",
                                 "ttyS2", "tty0", "null"})
            std::ofstream(dir / (std::string("dev/") + name));
        // The relative link resolves to dev/ttyUSB0. The second link points at ttyUSB7, which is
        // never created, so it dangles.
        fs::create_symlink("../../ttyUSB0", dir.Path() / "dev/serial/by-id/usb-FTDI_FT232R-if00");
        fs::create_symlink("../../ttyUSB7", dir.Path() / "dev/serial/by-id/usb-gone-if00");
        // ttyS0 gets a device directory and type 4. ttyS1 gets type 0, which the listing treats as
        // no UART.
        Uart("ttyS0", "4");
        Uart("ttyS1", "0");
        // ttyS2 has a sysfs directory but no device subdirectory.
        fs::create_directories(dir.Path() / "sys/ttyS2");
    }

    void Uart(const std::string& name, const std::string& type) {
        fs::create_directories(dir.Path() / "sys" / name / "device");
        std::ofstream(dir / ("sys/" + name + "/type")) << type << "\n";
    }

    std::string Dev(const std::string& name) const { return roots.dev + "/" + name; }

    // Returns every path under the temp dir, sorted, so two snapshots are equal only if nothing
    // was created or removed in between.
    std::vector<fs::path> Tree() const {
        std::vector<fs::path> all;
        for (const auto& e : fs::recursive_directory_iterator(dir.Path())) all.push_back(e.path());
        std::sort(all.begin(), all.end());
        return all;
    }

    test::TempDir dir;
    DeviceRoots roots;
};

// The by-id link stands in for ttyUSB0, which is not listed again. ttyUSB10 comes after ttyUSB2 by
// number. ttyS1, ttyS2, tty0, null and the dangling link are all left out.
TEST_F(DeviceTree, ListsInTheOrderNamesAreGiven) {
    EXPECT_EQ(ListSerialDevices(roots),
              (Strings{Dev("serial/by-id/usb-FTDI_FT232R-if00"), Dev("ttyACM0"), Dev("ttyUSB2"),
                       Dev("ttyUSB10"), Dev("ttyS0")}));
}

// Only USB and ACM nodes and the by-id links count, and ttyUSB0 is listed in its own right as well
// as through its link. No ttyS node appears.
TEST_F(DeviceTree, PluggableDevicesAreTheUsbNamesOnlyDanglingLinksIncluded) {
    // A dangling link is still a change worth a new map when it comes or goes.
    EXPECT_EQ(ListPluggableDevices(roots),
              (Strings{Dev("serial/by-id/usb-FTDI_FT232R-if00"), Dev("serial/by-id/usb-gone-if00"),
                       Dev("ttyACM0"), Dev("ttyUSB0"), Dev("ttyUSB2"), Dev("ttyUSB10")}));
}

TEST_F(DeviceTree, ProbingCreatesNothing) {
    const auto before = Tree();
    ListSerialDevices(roots);
    // Building a map without the variable lists the devices, and this must not create lock files
    // or any other entry in the tree.
    PortMap::Build(std::nullopt, Entries{}, roots);
    EXPECT_EQ(Tree(), before);
}

// COM2 and COM4 come from the settings, and the free names COM1, COM3, COM5 and COM6 go to the
// listed devices in order. COM1 gets the by-id link, ttyACM0 is skipped because COM2 holds it,
// COM3 gets ttyUSB2, COM5 gets ttyUSB10 and COM6 gets ttyS0. Five devices leave COM7 empty.
TEST_F(DeviceTree, NamesWithoutEntriesGoToTheDevicesInOrder) {
    const PortMap map = PortMap::Build(
        std::nullopt, Entries{{"COM2", Dev("ttyACM0")}, {"COM4", "/dev/elsewhere"}}, roots);
    EXPECT_FALSE(map.FromVariable());
    EXPECT_EQ(map.Resolve("COM1"), Dev("serial/by-id/usb-FTDI_FT232R-if00"));
    EXPECT_EQ(map.Resolve("COM2"), Dev("ttyACM0"));
    EXPECT_EQ(map.Resolve("COM3"), Dev("ttyUSB2"));
    EXPECT_EQ(map.Resolve("COM4"), "/dev/elsewhere");
    EXPECT_EQ(map.Resolve("COM5"), Dev("ttyUSB10"));
    EXPECT_EQ(map.Resolve("COM6"), Dev("ttyS0"));
    EXPECT_EQ(map.Resolve("COM7"), "");
    EXPECT_TRUE(map.Unnamed().empty());
}

TEST_F(DeviceTree, AnEntryNamingADeviceByAnotherPathTakesItOutOfTheRest) {
    // COM9 names ttyUSB0 directly, and the by-id link leads to the same node. The link is
    // therefore dropped from the rest, and COM1 falls to ttyACM0.
    const PortMap map = PortMap::Build(std::nullopt, Entries{{"COM9", Dev("ttyUSB0")}}, roots);
    EXPECT_EQ(map.Resolve("COM1"), Dev("ttyACM0"));  // the by-id link is ttyUSB0
    EXPECT_EQ(map.Resolve("COM9"), Dev("ttyUSB0"));
}

TEST_F(DeviceTree, OnlyTheAdaptersThatComeAndGoArePluggable) {
    // An absolute link to a fixed UART stays fixed. A link takes the origin of its target, and a
    // dangling link or a missing node is absent.
    fs::create_symlink(dir / "dev/ttyS0", dir.Path() / "dev/uart-link");
    const std::pair<std::string, DeviceOrigin> cases[] = {
        {Dev("serial/by-id/usb-FTDI_FT232R-if00"), DeviceOrigin::kPluggable},
        {Dev("ttyUSB0"), DeviceOrigin::kPluggable},
        {Dev("ttyACM0"), DeviceOrigin::kPluggable},
        {Dev("ttyS0"), DeviceOrigin::kFixed},
        {Dev("uart-link"), DeviceOrigin::kFixed},
        {Dev("tty0"), DeviceOrigin::kFixed},
        {Dev("serial/by-id/usb-gone-if00"), DeviceOrigin::kAbsent},
        {Dev("ttyUSB7"), DeviceOrigin::kAbsent},
    };
    for (const auto& [device, origin] : cases) EXPECT_EQ(OriginOf(device, roots), origin) << device;
}

// IsNamed is true only for names the user gave as entries, in the settings or in the variable, in
// any case. A name a device got by list order is not named, and neither is a path.
TEST_F(DeviceTree, NamedAreTheEntriesTheUserGaveNotTheOrderOfTheDevices) {
    const PortMap fromSettings =
        PortMap::Build(std::nullopt, Entries{{"COM4", Dev("ttyS0")}}, roots);
    EXPECT_TRUE(fromSettings.IsNamed("COM4"));
    EXPECT_TRUE(fromSettings.IsNamed("com4"));
    EXPECT_FALSE(fromSettings.IsNamed("COM1"));  // the first device present
    EXPECT_FALSE(fromSettings.IsNamed("COM9"));  // none
    EXPECT_FALSE(fromSettings.IsNamed(Dev("ttyS0")));

    const PortMap fromVariable = PortMap::Build(std::string("COM2=" + Dev("ttyS0")), {}, roots);
    EXPECT_TRUE(fromVariable.IsNamed("COM2"));
    EXPECT_FALSE(fromVariable.IsNamed("COM1"));
}

TEST_F(DeviceTree, DevicesBeyondNineNamesAreUnnamed) {
    Entries all;
    // Builds COM1 to COM8, each mapped to "/dev/x" followed by its digit.
    for (char d = '1'; d <= '8'; ++d) all[std::string("COM") + d] = "/dev/x" + std::string(1, d);
    // With COM1 to COM8 taken, only COM9 is left for the devices. The first listed device gets it,
    // and the remaining four are reported as unnamed in list order.
    const PortMap map = PortMap::Build(std::nullopt, all, roots);
    EXPECT_EQ(map.Resolve("COM9"), Dev("serial/by-id/usb-FTDI_FT232R-if00"));
    EXPECT_EQ(map.Unnamed(),
              (Strings{Dev("ttyACM0"), Dev("ttyUSB2"), Dev("ttyUSB10"), Dev("ttyS0")}));
}

#endif

TEST(PortProbe, GoesThroughTheOpenerAndLetsGo) {
    test::FakeLine line;
    test::FakeOpener opener(line);
    OpenFailure failure;
    // ProbePort opens the line once and closes it again when the open succeeds.
    EXPECT_TRUE(ProbePort(opener, "/dev/fake", failure));
    EXPECT_EQ(line.opens, 1);
    EXPECT_EQ(line.closes, 1);
    line.refuseOpen = true;
    // On a refused open, the failure carries the error and the holder PID that the fake opener
    // reports.
    EXPECT_FALSE(ProbePort(opener, "/dev/fake", failure));
    EXPECT_EQ(failure.osError, EBUSY);
    EXPECT_EQ(failure.holderPid, 4242);
}

}  // namespace
}  // namespace kw
