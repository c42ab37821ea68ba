// Device identities: what a fake sysfs tree tells of each kind of device, and
// the line a user reads.

#include "serial/device_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// One row of the table: the name gtest shows, an identity, the text DeviceDetails must give for it
// and the whole line DescribeDevice must give.
struct DetailsCase {
    const char* name;
    DeviceIdentity identity;
    const char* details;
    const char* line;
};

class DeviceLine : public ::testing::TestWithParam<DetailsCase> {};

// Both functions are checked on the same identity. Across the rows, the line is the node, then ":
// " and the details; when the details are empty it is the node alone, or the path when there is no
// node.
TEST_P(DeviceLine, SaysWhatIsKnownAndNothingElse) {
    const DetailsCase& c = GetParam();
    EXPECT_EQ(DeviceDetails(c.identity), c.details);
    EXPECT_EQ(DescribeDevice(c.identity), c.line);
}

// Path, node and the 0403:6001 pair stay fixed, and only the three strings vary. An empty argument
// therefore shows on its own what a missing product, maker or serial does to the text.
DeviceIdentity Usb(const char* product, const char* maker, const char* serial) {
    DeviceIdentity id;
    id.path = "/dev/serial/by-id/usb-x";
    id.node = "/dev/ttyUSB0";
    id.vendorId = "0403";
    id.productId = "6001";
    id.product = product;
    id.manufacturer = maker;
    id.serialNumber = serial;
    return id;
}

// Path and node get the same COM name, and only the friendly name is set. Each Windows row differs
// from the others in that name alone.
DeviceIdentity Friendly(const char* name) {
    DeviceIdentity id;
    id.path = id.node = "\\\\.\\COM3";
    id.friendlyName = name;
    return id;
}

// By the rows, details are the product followed, in parentheses, by the maker and "serial X"
// joined by ", ". Empty parts are left out, and the parentheses go when both are empty. With no
// strings at all the text falls back to "USB device vendor:product". A friendly name is used as it
// stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceLine,
    ::testing::Values(DetailsCase{"UsbWithEverything", Usb("FT232R USB UART", "FTDI", "A50285BI"),
                                  "FT232R USB UART (FTDI, serial A50285BI)",
                                  "/dev/ttyUSB0: FT232R USB UART (FTDI, serial A50285BI)"},
                      DetailsCase{"UsbWithoutMaker", Usb("CP2102", "", "0001"),
                                  "CP2102 (serial 0001)", "/dev/ttyUSB0: CP2102 (serial 0001)"},
                      DetailsCase{"UsbWithoutSerial", Usb("CP2102", "Silicon Labs", ""),
                                  "CP2102 (Silicon Labs)", "/dev/ttyUSB0: CP2102 (Silicon Labs)"},
                      DetailsCase{"UsbWithoutStrings", Usb("", "", ""), "USB device 0403:6001",
                                  "/dev/ttyUSB0: USB device 0403:6001"},
                      DetailsCase{"WindowsName", Friendly("USB Serial Port (COM3)"),
                                  "USB Serial Port (COM3)", "\\\\.\\COM3: USB Serial Port (COM3)"},
                      DetailsCase{"NothingKnown", Friendly(""), "", "\\\\.\\COM3"},
                      DetailsCase{"NoNodeFallsBackToThePath",
                                  DeviceIdentity{"/dev/pts/3", "", "", "", "", "", "", ""}, "",
                                  "/dev/pts/3"}),
    [](const auto& param) { return std::string(param.param.name); });

// --match names an adapter by what `ports` shows of it, whole.
TEST(DeviceMatch, NamesTheAdapterByAnyOfItsShownIdentities) {
    // One identity, the text given to --match, and whether it must match.
    struct Case {
        DeviceIdentity identity;
        const char* wanted;
        bool matches;
    };
    // The fully described adapter that most rows test against.
    const DeviceIdentity ftdi = Usb("FT232R USB UART", "FTDI", "A50285BI");
    // By the rows: the whole vendor:product pair, the maker, the whole product or the serial each
    // match, and letter case does not count. Part of an id or of a product, or an empty text,
    // matches nothing. A bare node with no other identity is not matched even by its own path.
    const Case cases[] = {
        {ftdi, "0403:6001", true},
        {ftdi, "ftdi", true},
        {ftdi, "FT232R USB UART", true},
        {ftdi, "a50285bi", true},
        {ftdi, "0403", false},  // half an id names a maker's every adapter
        {ftdi, "FT232R", false},
        {ftdi, "", false},
        {Usb("", "", ""), "0403:6001", true},
        {Friendly("USB Serial Port (COM3)"), "usb serial port (com3)", true},
        {Friendly(""), ":", false},  // no USB id is no empty one
        {DeviceIdentity{"/dev/ttyS0", "/dev/ttyS0", "", "", "", "", "", ""}, "/dev/ttyS0", false},
    };
    // A failure names the text tried and the identity's line, so the failing row can be found
    // without its index.
    for (const Case& c : cases)
        EXPECT_EQ(IdentityMatches(c.identity, c.wanted), c.matches)
            << c.wanted << " for " << DescribeDevice(c.identity);
}

#ifndef _WIN32
// A device tree as the kernel lays it out: an FTDI adapter (ttyUSB0, with a
// by-id link) whose interface folder sits below the USB device, a CDC adapter
// (ttyACM0) without strings under a root hub that has its own idVendor, a
// built-in UART (ttyS0) and a pseudo-terminal with no sysfs entry.
class SysfsTree : public ::testing::Test {
  protected:
    // The roots point identification at this temp folder's dev and sys/class/tty instead of the
    // machine's. Every case below then reads only the tree built here.
    SysfsTree() : roots{dir / "dev", dir / "sys/class/tty"} {
        // The by-id folder must exist before the link below can be created in it.
        fs::create_directories(dir.Path() / "dev/serial/by-id");
        // Empty files at each node name. pts3 gets no class entry below, so it has no sysfs data
        // at all.
        for (const char* name : {"ttyUSB0", "ttyACM0", "ttyS0", "pts3"})
            Touch("dev/" + std::string(name));
        // The relative target climbs from dev/serial/by-id to dev. fs::canonical of the by-id name
        // therefore ends at the same file as Dev("ttyUSB0").
        fs::create_symlink("../../ttyUSB0",
                           dir.Path() / "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00");

        // The root hub has an idVendor of its own. A search up the tree that went past the
        // adapter's folder would report 1d6b, not the adapter's id.
        Attributes(
            "sys/devices/pci0/usb1",
            {{"idVendor", "1d6b"}, {"idProduct", "0002"}, {"product", "xHCI Host Controller"}});
        Attributes("sys/devices/pci0/usb1/1-2", {{"idVendor", "0403"},
                                                 {"idProduct", "6001"},
                                                 {"product", "FT232R USB UART"},
                                                 {"manufacturer", "FTDI"},
                                                 {"serial", "A50285BI"}});
        // The interface folder holds only bInterfaceNumber. The ids must therefore be found one
        // level higher, in 1-2.
        Attributes("sys/devices/pci0/usb1/1-2/1-2:1.0", {{"bInterfaceNumber", "00"}});
        // The tty folder sits one level below the interface, where ttyUSB0's class link points.
        fs::create_directories(dir.Path() / "sys/devices/pci0/usb1/1-2/1-2:1.0/ttyUSB0");
        // Ids but no product, maker or serial: this adapter's details can only be the "USB device
        // 2341:0043" fallback.
        Attributes("sys/devices/pci0/usb1/1-3", {{"idVendor", "2341"}, {"idProduct", "0043"}});
        Attributes("sys/devices/pci0/usb1/1-3/1-3:1.0", {{"bInterfaceNumber", "00"}});
        // A device folder with no USB attributes, for ttyS0.
        fs::create_directories(dir.Path() / "sys/devices/platform/serial8250");

        // From sys/class/tty/ttyUSB0 the three ".." reach sys, so the link ends in sys/devices/...
        // inside the temp folder.
        ClassEntry("ttyUSB0", "../../../devices/pci0/usb1/1-2/1-2:1.0/ttyUSB0");
        // This link points at the interface folder itself, not below it. Both depths a tty can sit
        // at are covered.
        ClassEntry("ttyACM0", "../../../devices/pci0/usb1/1-3/1-3:1.0");
        ClassEntry("ttyS0", "../../../devices/platform/serial8250");
    }

    // The temporary stream creates the file empty and closes it at the end of the statement.
    void Touch(const std::string& name) { std::ofstream(dir / name); }
    // Each value is written with a trailing newline, as sysfs files have one. The expected details
    // hold none, so the reader must drop it.
    void Attributes(const std::string& folder,
                    std::initializer_list<std::pair<const char*, const char*>> values) {
        fs::create_directories(dir.Path() / folder);
        for (const auto& [name, value] : values)
            std::ofstream(dir / (folder + '/' + name)) << value << '\n';
    }
    // sys/class/tty/<name>/device, a link into the device tree.
    void ClassEntry(const std::string& name, const std::string& target) {
        fs::create_directories(dir.Path() / "sys/class/tty" / name);
        fs::create_directory_symlink(target, dir.Path() / "sys/class/tty" / name / "device");
    }
    // A string path under the fake dev root, the form IdentifyDevice is given.
    std::string Dev(const std::string& name) const { return roots.dev + "/" + name; }

    // Declared before roots so that it is built first. The constructor's initializer for roots
    // reads dir, and members are built in declaration order.
    test::TempDir dir;
    DeviceRoots roots;
};

TEST_F(SysfsTree, EachKindOfDeviceTellsWhatItHas) {
    // The path given, the node expected after links are resolved, the vendor id found and the
    // details text.
    struct Case {
        std::string path;
        std::string node;
        std::string vendor;
        std::string details;
    };
    // canonical also resolves any links in the temp folder's own path. The expected node is then
    // exactly what resolution gives.
    const std::string usb0 = fs::canonical(Dev("ttyUSB0")).string();
    // The by-id link and the direct name must give the same node and data. ttyS0 and pts3 give no
    // vendor and no details. ttyUSB9 does not exist, so its node is the path as given.
    const Case cases[] = {
        {Dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00"), usb0, "0403",
         "FT232R USB UART (FTDI, serial A50285BI)"},
        {Dev("ttyUSB0"), usb0, "0403", "FT232R USB UART (FTDI, serial A50285BI)"},
        // The adapter's own folder, not the root hub's above it.
        {Dev("ttyACM0"), fs::canonical(Dev("ttyACM0")).string(), "2341", "USB device 2341:0043"},
        {Dev("ttyS0"), fs::canonical(Dev("ttyS0")).string(), "", ""},
        {Dev("pts3"), fs::canonical(Dev("pts3")).string(), "", ""},
        {Dev("ttyUSB9"), Dev("ttyUSB9"), "", ""},  // unplugged meanwhile
    };
    for (const Case& c : cases) {
        const DeviceIdentity id = IdentifyDevice(c.path, roots);
        // The path is kept as the caller gave it, even when it was a link.
        EXPECT_EQ(id.path, c.path);
        EXPECT_EQ(id.node, c.node) << c.path;
        EXPECT_EQ(id.vendorId, c.vendor) << c.path;
        EXPECT_EQ(DeviceDetails(id), c.details) << c.path;
    }
}

#endif

}  // namespace
}  // namespace kw
