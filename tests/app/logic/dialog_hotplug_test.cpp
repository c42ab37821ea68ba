// The port list while adapters come and go: a fake device list (the port map's
// variable and fake lines) polled as the front end's timer would, the label
// and tooltip that tell which COM is which device, and a port whose device
// went away during a download.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/app/logic/dialog_fakes.h"
#include "tests/support/temp_dir.h"

using namespace kw;
using namespace kw::test;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Strings = std::vector<std::string>;

namespace {

// A dialog whose devices the test plugs in and pulls out.
struct HotplugRig : DialogRig {
    explicit HotplugRig(const Strings& ports) : DialogRig(ports) {}

    // The devices present from now on; the next poll sees them.
    void Present(const Strings& ports) {
        for (const std::string& name : ports) opener.lines["/fake/" + name];
        ::setenv(PortMap::kEnvironmentVariable, Mapping(ports).c_str(), 1);
    }
    Strings Entries() { return window.lists[IDC_PORT].entries; }
    std::string Label() { return window.texts[IDC_PORT_INFO]; }
    int Opens(const std::string& name) {
        const Strings& calls = Line(name).calls;
        return static_cast<int>(std::count(calls.begin(), calls.end(), "Open /fake/" + name));
    }
};

struct Plug {
    const char* name;
    Strings before;
    const char* savedPort;
    Strings after;
    Strings entries;
    const char* selected;  // "" for none
    const char* label;     // the label begins so
};

class DialogHotplug : public ::testing::TestWithParam<Plug> {};

TEST_P(DialogHotplug, TheListFollowsTheDevicesAndTheHeldPortIsLeftAlone) {
    const Plug& c = GetParam();
    HotplugRig rig(c.before);
    rig.store.values["Defaults/Port"] = c.savedPort;
    CLoaderDlg& dlg = rig.Start();
    const std::string held = dlg.Engine().HeldPort();
    const Strings heldCalls = held.empty() ? Strings{} : rig.Line(held).calls;

    rig.Present(c.after);
    dlg.OnDevicePoll();

    EXPECT_EQ(rig.Entries(), c.after == c.before ? c.before : c.entries);
    EXPECT_EQ(rig.window.Selected(IDC_PORT), c.selected);
    EXPECT_THAT(rig.Label(), StartsWith(c.label));
    EXPECT_EQ(rig.window.toolTips[IDC_PORT], rig.window.toolTips[IDC_PORT_INFO]);
    const bool heldStays =
        !held.empty() && std::find(c.after.begin(), c.after.end(), held) != c.after.end();
    if (heldStays) {
        EXPECT_EQ(rig.Line(held).calls, heldCalls) << "the held port was touched";
        EXPECT_TRUE(rig.Line(held).open);
        EXPECT_TRUE(dlg.Engine().PortReady());
    } else if (!held.empty()) {
        // Let go without a restore, which could only fail on a device that is gone.
        EXPECT_FALSE(rig.Line(held).open);
        EXPECT_EQ(rig.Line(held).calls.back(), "Close");
        EXPECT_EQ(rig.Line(held).setCommMaskCalls, 1);
        EXPECT_FALSE(dlg.Engine().PortReady());
    }
    // A newcomer is probed once and let go; nothing is opened for keeps.
    for (const std::string& name : c.after) {
        if (name == held) continue;
        EXPECT_FALSE(rig.Line(name).open) << name;
    }
    EXPECT_TRUE(rig.display.messages.empty());

    // An unchanged device list is not probed again.
    std::map<std::string, std::size_t> calls;
    for (const auto& [device, line] : rig.opener.lines) calls[device] = line.calls.size();
    dlg.OnDevicePoll();
    for (const auto& [device, line] : rig.opener.lines)
        EXPECT_EQ(line.calls.size(), calls[device]) << device;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogHotplug,
    ::testing::Values(
        Plug{"OneAppears", {"COM2"}, "", {"COM1", "COM2"}, {"COM1", "COM2"}, "COM2", "COM2 is "},
        Plug{"AnotherGoes", {"COM1", "COM2"}, "", {"COM1"}, {"COM1"}, "COM1", "COM1 is "},
        Plug{"TheHeldOneGoes",
             {"COM1", "COM2"},
             "",
             {"COM2"},
             {"COM2"},
             "",
             "COM1 went away: plug it back in"},
        Plug{"TheLastOneGoes", {"COM1"}, "", {}, {}, "", "No serial port found"},
        Plug{"FirstIntoAnEmptyList", {}, "", {"COM3"}, {"COM3"}, "COM3", "COM3 is "},
        Plug{
            "TheSavedOneComes", {}, "com4", {"COM2", "COM4"}, {"COM2", "COM4"}, "COM4", "COM4 is "},
        Plug{"NothingChanged", {"COM1"}, "", {"COM1"}, {"COM1"}, "COM1", "COM1 is "}),
    [](const auto& param) { return std::string(param.param.name); });

// The user's port comes back: selected again, and opened by the next Download.
TEST(DialogHotplugReturn, TheSelectedPortComesBackAndDownloadOpensIt) {
    TempDir folder;
    folder.Write("game.rom", "x");
    HotplugRig rig({"COM1", "COM2"});
    CLoaderDlg& dlg = rig.Start();
    rig.Choose(IDC_PORT, "COM2");
    rig.window.texts[IDC_BINARY] = folder / "game.rom";

    rig.Present({"COM1"});
    dlg.OnDevicePoll();
    ASSERT_EQ(rig.window.Selected(IDC_PORT), "");
    rig.Present({"COM1", "COM2"});
    dlg.OnDevicePoll();
    EXPECT_EQ(rig.window.Selected(IDC_PORT), "COM2");
    EXPECT_FALSE(rig.Line("COM2").open);  // a poll opens nothing for keeps

    rig.display.log.clear();
    dlg.OnOK();
    dlg.WaitForDownload();
    EXPECT_TRUE(rig.Line("COM2").open);
    EXPECT_EQ(rig.display.log.back(), "finished:ok");
    EXPECT_EQ(rig.Line("COM2").received.size(), 1u);
    EXPECT_FALSE(rig.Line("COM1").open);
}

TEST(DialogHotplugReturn, APollDuringADownloadWaitsForItsEnd) {
    TempDir folder;
    folder.Write("game.rom", "x");
    HotplugRig rig({"COM1"});
    CLoaderDlg& dlg = rig.Start();
    rig.window.texts[IDC_BINARY] = folder / "game.rom";
    const std::size_t callsBefore = rig.Line("COM1").calls.size();

    dlg.OnOK();
    rig.Present({});
    dlg.OnDevicePoll();  // the download still runs: nothing is listed or closed
    EXPECT_EQ(rig.Entries(), (Strings{"COM1"}));
    dlg.WaitForDownload();
    EXPECT_EQ(rig.display.log.back(), "finished:ok");
    const Strings& calls = rig.Line("COM1").calls;
    EXPECT_EQ(std::count(calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), calls.end(),
                         "Open /fake/COM1"),
              0);

    dlg.OnDevicePoll();
    EXPECT_TRUE(rig.Entries().empty());
    EXPECT_FALSE(rig.Line("COM1").open);
}

// The device goes during a download: the port is let go without a restore
// message, and each Download afterwards tries it once before refusing.
struct Vanish {
    const char* name;
    bool back;  // the device is there again at the next Download
    Strings messages;
};

class DialogVanish : public ::testing::TestWithParam<Vanish> {};

TEST_P(DialogVanish, ThePortIsLetGoAndReopenedOnceAtTheNextDownload) {
    const Vanish& c = GetParam();
    TempDir folder;
    folder.Write("game.rom", "x");
    HotplugRig rig({"COM1"});
    CLoaderDlg& dlg = rig.Start();
    rig.window.texts[IDC_BINARY] = folder / "game.rom";
    FakeLine& line = rig.Line("COM1");
    line.failWriteOnChunk = 1;
    line.failWriteError = ENXIO;

    dlg.OnOK();
    dlg.WaitForDownload();
    // The box comes up once the dialog has been told.
    ASSERT_GE(rig.display.log.size(), 2u);
    EXPECT_EQ(rig.display.log[rig.display.log.size() - 2], "finished:failed");
    EXPECT_EQ(rig.display.log.back(), "msg:Error writing to comm port!");
    EXPECT_FALSE(line.open);
    EXPECT_FALSE(dlg.Engine().PortReady());
    EXPECT_EQ(line.setCommMaskCalls, 1);  // no restore tried
    // The write's failure only, in one box; no restore message follows.
    ASSERT_EQ(rig.display.messages.size(), 1u);
    std::istringstream lines(rig.display.messages[0]);
    for (std::string text; std::getline(lines, text);)
        EXPECT_EQ(text, "Error writing to comm port!");

    line.failWriteOnChunk = 0;
    line.refuseOpen = !c.back;
    rig.display.messages.clear();
    const int opens = rig.Opens("COM1");
    dlg.OnOK();
    dlg.WaitForDownload();
    EXPECT_EQ(rig.Opens("COM1"), opens + 1);
    EXPECT_EQ(rig.display.messages, c.messages);
    EXPECT_EQ(line.open, c.back);
    if (!c.back) {
        // Still gone: the next press tries once more.
        dlg.OnOK();
        EXPECT_EQ(rig.Opens("COM1"), opens + 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogVanish,
    ::testing::Values(Vanish{"PluggedBack", true, {}},
                      Vanish{"StillGone", false, {"You must select a comm port to use!"}}),
    [](const auto& param) { return std::string(param.param.name); });

// A port that failed for another reason is not retried behind the user's back.
TEST(DialogVanishNot, APortThatFailedItsSetupIsNotRetriedByDownload) {
    HotplugRig rig({"COM1"});
    CLoaderDlg& dlg = rig.Start();
    rig.Choose(IDC_BAUD, "9600");
    rig.Line("COM1").refuseRate = 4800;
    rig.Choose(IDC_BAUD, "4800");
    ASSERT_FALSE(dlg.Engine().PortReady());
    rig.display.messages.clear();
    const int opens = rig.Opens("COM1");
    dlg.OnOK();
    EXPECT_EQ(rig.Opens("COM1"), opens);
    EXPECT_EQ(rig.display.messages, (Strings{"You must select a comm port to use!"}));
}

// What the label and tooltip say of a USB adapter, read from a fake sysfs.
TEST(DialogPortInfo, TellsWhichDeviceTheSelectedComNameIs) {
    namespace fs = std::filesystem;
    TempDir tree;
    const fs::path root = tree.Path();
    fs::create_directories(root / "dev/serial/by-id");
    std::ofstream(root / "dev/ttyUSB0");
    fs::create_symlink("../../ttyUSB0", root / "dev/serial/by-id/usb-FTDI-if00");
    const fs::path usb = root / "sys/devices/usb1/1-2";
    fs::create_directories(usb / "1-2:1.0/ttyUSB0");
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"idVendor", "0403"},
                                      {"idProduct", "6001"},
                                      {"product", "FT232R USB UART"},
                                      {"manufacturer", "FTDI"},
                                      {"serial", "A50285BI"}})
        std::ofstream(usb / name) << value << '\n';
    fs::create_directories(root / "sys/class/tty/ttyUSB0");
    fs::create_directory_symlink("../../../devices/usb1/1-2/1-2:1.0/ttyUSB0",
                                 root / "sys/class/tty/ttyUSB0/device");

    const std::string link = (root / "dev/serial/by-id/usb-FTDI-if00").string();
    const std::string node = fs::canonical(root / "dev/ttyUSB0").string();
    HotplugRig rig({});
    rig.opener.lines[link];
    rig.opener.lines["/fake/COM2"];
    PortsVariable ports("COM1=" + link + ";COM2=/fake/COM2");
    rig.Create().SetDeviceRoots({(root / "dev").string(), (root / "sys/class/tty").string()});
    CLoaderDlg& dlg = *rig.dialog;
    dlg.OnInitDialog();

    EXPECT_EQ(rig.Label(), "COM1 is " + node + ": FT232R USB UART (FTDI, serial A50285BI)");
    EXPECT_EQ(rig.window.toolTips[IDC_PORT], "COM1 is " + link + "\nDevice: " + node +
                                                 "\nProduct: FT232R USB UART\nMaker: FTDI"
                                                 "\nSerial number: A50285BI\nUSB ID: 0403:6001");
    // The label follows the user's choice.
    rig.Choose(IDC_PORT, "COM2");
    EXPECT_EQ(rig.Label(), "COM2 is /fake/COM2");
    EXPECT_EQ(rig.window.toolTips[IDC_PORT], "COM2 is /fake/COM2");
}

TEST(DialogPortInfo, AnEmptyListSaysSoWithWhatToDo) {
    HotplugRig rig({});
    rig.Start();
    EXPECT_THAT(rig.Label(), StartsWith("No serial port found"));
    const std::string hint = rig.window.toolTips[IDC_PORT];
    EXPECT_THAT(hint, HasSubstr("Plug in"));
    EXPECT_THAT(hint, HasSubstr("dialout"));
    EXPECT_EQ(rig.window.toolTips[IDC_PORT_INFO], hint);
}

// A port mapped through the variable whose node vanishes, or is made anew
// for another device (a pty's path taken by the next terminal): the poll
// sees it, the user's port is not selected, and a Download says in one box
// which port it was and what to do, opening nothing.
struct NodeChange {
    const char* name;
    bool comesBack;     // a new node at the same path
    const char* label;  // the label begins so
    const char* advice;
};

class DialogNodeChange : public ::testing::TestWithParam<NodeChange> {};

TEST_P(DialogNodeChange, TheUsersPortIsLetGoAndADownloadSaysWhy) {
    const NodeChange& c = GetParam();
    TempDir nodes;
    const std::string node = nodes.Write("tty1", "");
    const std::string rom = nodes.Write("game.rom", "x");
    DialogRig rig({"COM2"});  // keeps the list from going empty
    rig.opener.lines[node];
    ::setenv(PortMap::kEnvironmentVariable, ("COM1=" + node + ";COM2=/fake/COM2").c_str(), 1);
    CLoaderDlg& dlg = rig.Start();
    ASSERT_TRUE(dlg.Engine().PortReady());
    rig.window.texts[IDC_BINARY] = rom;

    std::filesystem::remove(node);
    dlg.OnDevicePoll();
    if (c.comesBack) {
        // A new node: another creation time (ns) than the one remembered.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        nodes.Write("tty1", "");
        dlg.OnDevicePoll();
    }
    const FakeLine& line = rig.opener.lines[node];
    EXPECT_FALSE(line.open);
    EXPECT_EQ(rig.window.Selected(IDC_PORT), "");
    EXPECT_THAT(rig.window.texts[IDC_PORT_INFO], StartsWith(c.label));
    const int opens = line.opens;

    dlg.OnOK();
    EXPECT_FALSE(dlg.IsDownloading());
    EXPECT_EQ(rig.display.messages, Strings{"You must select a comm port to use!"});
    EXPECT_THAT(rig.display.details.back(), StartsWith(c.advice));
    EXPECT_EQ(rig.opener.lines[node].opens, opens);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogNodeChange,
    ::testing::Values(NodeChange{"Vanishes", false, "COM1 went away", "COM1 went away. Plug it"},
                      NodeChange{"MadeAnew", true, "COM1 now leads to another device",
                                 "COM1 now leads to another device"}),
    [](const auto& param) { return std::string(param.param.name); });

// The only port is held by another program (a second copy of the dialog):
// the label says so, not "No serial port found", and so does a Download.
TEST(DialogPortInUse, IsShownAsInUseNotAsAbsent) {
    TempDir folder;
    const std::string rom = folder.Write("game.rom", "x");
    DialogRig rig({"COM1"}, {"COM1"});
    CLoaderDlg& dlg = rig.Start();
    EXPECT_THAT(rig.window.texts[IDC_PORT_INFO], StartsWith("COM1 is in use by "));
    EXPECT_THAT(rig.window.toolTips[IDC_PORT], HasSubstr("Close that program"));

    rig.window.texts[IDC_BINARY] = rom;
    dlg.OnOK();
    EXPECT_EQ(rig.display.messages, Strings{"You must select a comm port to use!"});
    EXPECT_THAT(rig.display.details.back(), StartsWith("COM1 is in use by "));
}

// A port held by another program, or mapped to a device not there, frees no
// node and makes none when that changes: the poll probes it again, so within
// one poll it is listed, and the label and a Download are current.
struct Recovery {
    const char* name;
    Strings ports;        // mapped, with a device
    const char* waiting;  // held, or (with no line yet) absent
    bool held;
    const char* labelBefore;
};

class DialogPortRecovers : public ::testing::TestWithParam<Recovery> {};

TEST_P(DialogPortRecovers, WithinOnePollOfBeingFree) {
    const Recovery& c = GetParam();
    TempDir folder;
    const std::string rom = folder.Write("game.rom", "x");
    HotplugRig rig(c.ports);
    if (c.held) {
        rig.Line(c.waiting).refuseOpen = true;
    } else {
        rig.opener.lines.erase(std::string("/fake/") + c.waiting);
    }
    CLoaderDlg& dlg = rig.Start();
    EXPECT_THAT(rig.Label(), StartsWith(c.labelBefore));
    dlg.OnDevicePoll();  // still waiting: nothing changes
    EXPECT_THAT(rig.Label(), StartsWith(c.labelBefore));

    if (c.held)
        rig.Line(c.waiting).refuseOpen = false;  // its holder ended
    else
        rig.opener.lines["/fake/" + std::string(c.waiting)];  // its device came
    dlg.OnDevicePoll();
    const Strings entries = rig.Entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), c.waiting), entries.end());
    rig.Choose(IDC_PORT, c.waiting);
    EXPECT_EQ(rig.Label(), std::string(c.waiting) + " is /fake/" + c.waiting);
    rig.window.texts[IDC_BINARY] = rom;
    dlg.OnOK();
    dlg.WaitForDownload();
    EXPECT_EQ(rig.display.messages, Strings{});
    EXPECT_EQ(rig.Line(c.waiting).received.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogPortRecovers,
    ::testing::Values(Recovery{"TheOnlyPortHeld", {"COM1"}, "COM1", true, "COM1 is in use by "},
                      Recovery{"HeldBesideAnother", {"COM1", "COM2"}, "COM1", true, "COM2 is "},
                      Recovery{"Absent", {"COM1", "COM2"}, "COM2", false, "COM1 is "}),
    [](const auto& param) { return std::string(param.param.name); });

// No serial port at all: the label and a Download say so and what to do,
// not that a saved port "went away".
class DialogNoPortAtAll : public ::testing::TestWithParam<const char*> {};

TEST_P(DialogNoPortAtAll, SaysSoAndWhatToDo) {
    TempDir folder;
    HotplugRig rig({});
    rig.store.values["Defaults/Port"] = GetParam();
    CLoaderDlg& dlg = rig.Start();
    EXPECT_THAT(rig.Label(), StartsWith("No serial port found"));
    rig.window.texts[IDC_BINARY] = folder.Write("game.rom", "x");
    dlg.OnOK();
    EXPECT_EQ(rig.display.messages, Strings{"You must select a comm port to use!"});
    EXPECT_THAT(rig.display.details.back(), StartsWith("No serial port found"));
    EXPECT_THAT(rig.display.details.back(), HasSubstr("Plug in"));
    EXPECT_THAT(rig.display.details.back(), Not(HasSubstr("went away")));
}

INSTANTIATE_TEST_SUITE_P(SavedPort, DialogNoPortAtAll, ::testing::Values("COM1", ""),
                         [](const auto& param) {
                             return std::string(*param.param ? param.param : "None");
                         });

}  // namespace

// The user's port went away, so nothing is selected; then a file comes in.
// Writing the boxes back must not select another adapter for the next Download.
struct FileAfterVanish {
    const char* name;
    void (*bringFile)(HotplugRig&, const TempDir&);
};

class DialogFileAfterVanish : public ::testing::TestWithParam<FileAfterVanish> {};

TEST_P(DialogFileAfterVanish, LeavesThePortUnselectedAndDownloadReachesNoOtherAdapter) {
    TempDir folder;
    folder.Write("game.rom", "x");
    folder.Write("game.cfg", "x");
    HotplugRig rig({"COM1", "COM2"});
    CLoaderDlg& dlg = rig.Start();
    rig.Choose(IDC_PORT, "COM2");
    rig.window.texts[IDC_BINARY] = folder / "game.rom";
    rig.Present({"COM1"});
    dlg.OnDevicePoll();
    ASSERT_EQ(rig.window.Selected(IDC_PORT), "");
    const int opens = rig.Opens("COM1");

    GetParam().bringFile(rig, folder);
    EXPECT_EQ(rig.window.Selected(IDC_PORT), "");
    dlg.OnOK();
    dlg.WaitForDownload();
    EXPECT_EQ(rig.Opens("COM1"), opens);
    EXPECT_TRUE(rig.Line("COM1").received.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogFileAfterVanish,
    ::testing::Values(FileAfterVanish{"BinaryPicked",
                                      [](HotplugRig& rig, const TempDir& folder) {
                                          rig.picker.answers = {folder / "game.rom"};
                                          rig.dialog->OnBrowseBinary();
                                      }},
                      FileAfterVanish{"ConfigPicked",
                                      [](HotplugRig& rig, const TempDir& folder) {
                                          rig.picker.answers = {folder / "game.cfg"};
                                          rig.dialog->OnBrowseConfig();
                                      }},
                      FileAfterVanish{"Dropped",
                                      [](HotplugRig& rig, const TempDir& folder) {
                                          rig.dialog->OnDropFiles({folder / "game.rom"});
                                      }},
                      FileAfterVanish{"NamedAtStart",
                                      [](HotplugRig& rig, const TempDir& folder) {
                                          rig.dialog->OpenStartFiles(folder / "game.rom", "");
                                      }}),
    [](const auto& param) { return std::string(param.param.name); });
