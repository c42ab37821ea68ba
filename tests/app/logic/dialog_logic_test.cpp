// The dialog logic through fake controls, settings and ports: start-up, the
// settings traffic, port changes, the refusals, the download on its worker,
// cancel and teardown.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/combo_box_rules.h"
#include "tests/app/logic/dialog_fakes.h"
#include "tests/support/pattern_bytes.h"

using namespace kw;
using namespace kw::test;
using ::testing::ElementsAre;
using Strings = std::vector<std::string>;

namespace {

// The rate list exactly as the dialog fills it, lowest first. The start-up test compares the whole
// list, and the prefix cases below depend on this order: "4" picks 4800, the first entry that
// begins with 4.
const Strings kRates = {"2400", "4800", "9600", "14400", "19200", "38400", "57600"};

// Serves a .rom image of `size` bytes from memory, sent unchanged.
class OneRomFile : public FileOpener {
  public:
    // Holds the PatternBytes output as a std::string, so a test can compare it directly with the
    // string built from what the fake line received.
    explicit OneRomFile(std::size_t size) {
        const std::vector<std::uint8_t> pattern = PatternBytes(size);
        bytes.assign(pattern.begin(), pattern.end());
    }
    // Ignores the path and the error out-parameter. Each open returns a new MemoryFile built from
    // the same bytes, whatever path the binary box names.
    std::unique_ptr<File> OpenRead(const std::string&, int&) const override {
        return std::make_unique<MemoryFile>(bytes);
    }
    // Public so the download tests can compare it with what the port took. Each test declares the
    // OneRomFile before its rig, so the file outlives the dialog that was given it.
    std::string bytes;
};

// A started dialog on COM1 with `rom` named in the binary box and the
// start-up's own calls cleared from the log.
struct DownloadRig : DialogRig {
    // The opener is set only after Start. The display log is cleared so that the download checks
    // begin at the download's first display call, "started".
    explicit DownloadRig(const OneRomFile& rom) : DialogRig({"COM1"}) {
        Start().Engine().SetFileOpener(rom);
        window.texts[IDC_BINARY] = "/roms/game.rom";
        display.log.clear();
    }
};

}  // namespace

// The second list names COM3, and the dialog must leave it out, so only COM2 and COM5 are offered.
// With nothing saved, the first free port and the last rate, 57600, are chosen. COM2 is opened at
// that rate and COM5 stays closed. The store log fixes the read order: directory, the port
// section, the port, then the rate.
TEST(DialogStart, ListsTheFreePortsOpensTheFirstAndReadsInOrder) {
    DialogRig rig({"COM2", "COM3", "COM5"}, {"COM3"});
    CLoaderDlg& dlg = rig.Start();

    EXPECT_EQ(rig.window.lists[IDC_PORT].entries, (Strings{"COM2", "COM5"}));
    EXPECT_EQ(rig.window.lists[IDC_BAUD].entries, kRates);
    EXPECT_EQ(rig.window.Selected(IDC_PORT), "COM2");
    EXPECT_EQ(rig.window.Selected(IDC_BAUD), "57600");
    EXPECT_TRUE(dlg.Engine().PortReady());
    EXPECT_TRUE(rig.Line("COM2").open);
    EXPECT_EQ(rig.Line("COM2").state.BaudRate, 57600u);
    EXPECT_FALSE(rig.Line("COM5").open);
    EXPECT_EQ(rig.window.icon, IDI_LOADER);
    EXPECT_THAT(rig.display.log, ElementsAre("clip:130"));
    EXPECT_EQ(rig.store.log, (Strings{"R Defaults/Directory", "S Ports", "R Defaults/Port",
                                      "R Defaults/Baud Rate"}));
}

// One start-up case: the values saved under Defaults/Port and Defaults/Baud Rate, and the port and
// rate the dialog must then select and open.
struct Restore {
    const char* name;
    const char* savedPort;
    const char* savedRate;
    const char* port;
    const char* rate;
};

class DialogRestore : public ::testing::TestWithParam<Restore> {};

TEST_P(DialogRestore, SelectsAndOpensTheSavedPortAndRate) {
    const Restore& c = GetParam();
    DialogRig rig({"COM2", "COM5"});
    rig.store.values["Defaults/Port"] = c.savedPort;
    rig.store.values["Defaults/Baud Rate"] = c.savedRate;
    CLoaderDlg& dlg = rig.Start();
    EXPECT_EQ(rig.window.Selected(IDC_PORT), c.port);
    EXPECT_EQ(rig.window.Selected(IDC_BAUD), c.rate);
    // The port opened is the one shown, at the rate shown.
    EXPECT_EQ(dlg.Engine().HeldPort(), c.port);
    EXPECT_TRUE(rig.Line(c.port).open);
    EXPECT_EQ(std::to_string(rig.Line(c.port).state.BaudRate), c.rate);
}

// A saved port matches regardless of case but only by its whole name, so COM7 and the bare COM
// fall back to COM2, the first port. A saved rate must also match whole: 115200, or a partial 19,
// falls back to 2400, the first entry. Only when nothing is saved does the default 57600 apply.
// This is unlike SelectByPrefix, where 19 would pick 19200.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogRestore,
    ::testing::Values(Restore{"SavedValues", "COM5", "19200", "COM5", "19200"},
                      Restore{"PortInAnotherCase", "com5", "4800", "COM5", "4800"},
                      Restore{"PortNotPresent", "COM7", "2400", "COM2", "2400"},
                      Restore{"PortPrefixIsNotEnough", "COM", "9600", "COM2", "9600"},
                      Restore{"RateNotInTheList", "COM2", "115200", "COM2", "2400"},
                      Restore{"RatePrefixIsNotEnough", "COM2", "19", "COM2", "2400"},
                      Restore{"NothingSaved", "", "", "COM2", "57600"}),
    [](const auto& param) { return std::string(param.param.name); });

// With no port listed, nothing is held or opened. Ending the dialog shows no message and still
// writes an empty port name.
TEST(DialogStart, NoPortListedOpensNothingAndSavesAnEmptyPort) {
    DialogRig rig;
    CLoaderDlg& dlg = rig.Start();
    EXPECT_EQ(rig.window.EntryCount(IDC_PORT), 0);
    EXPECT_FALSE(dlg.Engine().PortReady());
    EXPECT_EQ(dlg.Engine().HeldPort(), "");
    dlg.OnCancel();
    dlg.OnDestroy();
    rig.dialog.reset();
    EXPECT_TRUE(rig.display.messages.empty());
    EXPECT_EQ(rig.store.values["Defaults/Port"], "");
}

// Captures COM1's own DCB and mask before Start, so the test can check that the dialog puts both
// back when it ends.
TEST(DialogEnd, SavesPortRateThenFolderAndPutsThePortBack) {
    DialogRig rig({"COM1"});
    const DCB own = rig.Line("COM1").state;
    const std::uint32_t ownMask = rig.Line("COM1").mask;
    rig.store.values["Defaults/Directory"] = "/srv/roms";
    CLoaderDlg& dlg = rig.Start();
    rig.Choose(IDC_BAUD, "9600");

    // OnCancel while idle ends the dialog with IDCANCEL.
    dlg.OnCancel();
    ASSERT_EQ(rig.window.ended, IDCANCEL);
    // The front end destroys its window: OnDestroy, once however often called.
    dlg.OnDestroy();
    dlg.OnDestroy();
    rig.dialog.reset();

    // The four start-up reads come first. Then the port and the rate chosen after start are
    // written, with the directory last.
    EXPECT_EQ(rig.store.log,
              (Strings{"R Defaults/Directory", "S Ports", "R Defaults/Port", "R Defaults/Baud Rate",
                       "W Defaults/Port=COM1", "W Defaults/Baud Rate=9600",
                       "W Defaults/Directory=/srv/roms"}));
    const FakeLine& line = rig.Line("COM1");
    EXPECT_FALSE(line.open);
    EXPECT_EQ(line.state.BaudRate, own.BaudRate);
    EXPECT_EQ(line.state.StopBits, own.StopBits);
    EXPECT_EQ(line.mask, ownMask);
}

// Without OnDestroy, the destructor writes the directory first and then the port and rate, the
// reverse of the OnDestroy order. Only the last three log entries are compared because the
// start-up reads come before them.
TEST(DialogEnd, WithoutAWindowDestroyTheDestructorSavesFolderFirst) {
    DialogRig rig({"COM1"});
    rig.Start();
    rig.dialog.reset();
    const Strings writes(rig.store.log.end() - 3, rig.store.log.end());
    EXPECT_EQ(writes, (Strings{"W Defaults/Directory=", "W Defaults/Port=COM1",
                               "W Defaults/Baud Rate=57600"}));
}

// With the store unusable, the saved COM2 is ignored: the first port and the default rate are
// used, and no message appears on the way out.
TEST(DialogStart, UnusableStoreRunsAsOnAFirstRun) {
    DialogRig rig({"COM1", "COM2"});
    rig.store.values["Defaults/Port"] = "COM2";
    rig.store.usable = false;
    CLoaderDlg& dlg = rig.Start();
    EXPECT_EQ(rig.window.Selected(IDC_PORT), "COM1");
    EXPECT_EQ(rig.window.Selected(IDC_BAUD), "57600");
    EXPECT_TRUE(dlg.Engine().PortReady());
    dlg.OnDestroy();
    rig.dialog.reset();
    EXPECT_TRUE(rig.display.messages.empty());
}

// A rate change sets 19200, 8 data bits and one stop bit on the open COM1. A port change then
// closes COM1 with its own rate restored and opens COM2 at the rate already chosen, all without a
// message.
TEST(DialogPorts, AChangeReopensWithTheOldPortPutBack) {
    DialogRig rig({"COM1", "COM2"});
    const DCB com1Own = rig.Line("COM1").state;
    CLoaderDlg& dlg = rig.Start();

    rig.Choose(IDC_BAUD, "19200");
    EXPECT_TRUE(dlg.Engine().PortReady());
    EXPECT_EQ(rig.Line("COM1").state.BaudRate, 19200u);
    EXPECT_EQ(rig.Line("COM1").state.ByteSize, 8);
    EXPECT_EQ(rig.Line("COM1").state.StopBits, ONESTOPBIT);

    rig.Choose(IDC_PORT, "COM2");
    EXPECT_TRUE(dlg.Engine().PortReady());
    EXPECT_FALSE(rig.Line("COM1").open);
    EXPECT_EQ(rig.Line("COM1").state.BaudRate, com1Own.BaudRate);
    EXPECT_TRUE(rig.Line("COM2").open);
    EXPECT_EQ(rig.Line("COM2").state.BaudRate, 19200u);
    EXPECT_TRUE(rig.display.messages.empty());
}

// The exchange into the controls (after a pick, a drop or the start files)
// selects in each list by this rule.
TEST(DialogExchange, ListsTakeTheFirstEntryThatBeginsWithTheText) {
    // The cases run in order on the same lists, so a case with no match keeps the previous case's
    // selection. That is why COM9 and 999 leave COM1 and 4800.
    DialogRig rig({"COM1", "COM2"});
    CLoaderDlg& dlg = rig.Start();
    struct Case {
        std::string port, baud, wantPort, wantBaud;
    };
    const Case cases[] = {
        {"com2", "192", "COM2", "19200"},
        {"COM", "4", "COM1", "4800"},
        {"COM9", "999", "COM1", "4800"},  // no entry begins so: selection stays
        {"", "", "COM1", "2400"},         // an empty text begins every entry
    };
    for (const Case& c : cases) {
        SelectByPrefix(rig.window, IDC_PORT, c.port);
        SelectByPrefix(rig.window, IDC_BAUD, c.baud);
        EXPECT_EQ(rig.window.Selected(IDC_PORT), c.wantPort) << c.port;
        EXPECT_EQ(rig.window.Selected(IDC_BAUD), c.wantBaud) << c.baud;
    }
    // A pick puts the lists' own values back: the selections stay.
    rig.Choose(IDC_PORT, "COM2");
    rig.Choose(IDC_BAUD, "19200");
    // The picker answers one path. OnBrowseBinary puts that path in the binary box, and the
    // exchange back into the controls leaves the port and rate picked just before.
    rig.picker.answers = {std::string("/roms/game.rom")};
    dlg.OnBrowseBinary();
    EXPECT_EQ(rig.window.texts[IDC_BINARY], "/roms/game.rom");
    EXPECT_EQ(rig.window.Selected(IDC_PORT), "COM2");
    EXPECT_EQ(rig.window.Selected(IDC_BAUD), "19200");
}

// One refusal by OnOK: whether COM1 is listed, the binary path, whether a rate stays selected, the
// one message expected, and whether focus must move to the binary box.
struct RefusalCase {
    const char* name;
    bool portListed;
    const char* binary;
    bool rateChosen;
    const char* message;
    bool focusToBinary;
};

class DialogRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DialogRefusal, ShowsItsMessageAndStartsNothing) {
    const RefusalCase& c = GetParam();
    DialogRig rig(c.portListed ? Strings{"COM1"} : Strings{});
    CLoaderDlg& dlg = rig.Start();
    rig.window.texts[IDC_BINARY] = c.binary;
    // Index -1 leaves no rate selected.
    if (!c.rateChosen) rig.window.Select(IDC_BAUD, -1);
    // Focus is parked on the config box so that a move to the binary box can be seen.
    rig.window.focus = IDC_CONFIG;
    rig.display.log.clear();

    dlg.OnOK();
    EXPECT_FALSE(dlg.IsDownloading());
    EXPECT_THAT(rig.display.log, ElementsAre(std::string("msg:") + c.message));
    EXPECT_EQ(rig.window.focus == IDC_BINARY, c.focusToBinary);
    if (c.portListed) {
        EXPECT_TRUE(rig.Line("COM1").chunks.empty());
    }
}

// NoFile and UnknownExtension share one message and send focus to the binary box. The .ITV path
// passes the file check, so only the missing rate is refused. NoPort uses a valid .bin path, so
// only the port is at fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogRefusal,
    ::testing::Values(
        RefusalCase{"NoPort", false, "/roms/game.bin", true, "You must select a comm port to use!",
                    false},
        RefusalCase{"NoFile", true, "", true, "You must specify a binary to download!", true},
        RefusalCase{"UnknownExtension", true, "/roms/game.binx", true,
                    "You must specify a binary to download!", true},
        RefusalCase{"NoRate", true, "/roms/game.ITV", false, "Invalid baud rate!", false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DialogDownload, SendsOnAWorkerWhileTheUiThreadShowsEverything) {
    const OneRomFile rom(5000);
    DownloadRig rig(rom);
    CLoaderDlg& dlg = *rig.dialog;

    // OnOK starts the worker. The handlers called next return at once while downloading, so the
    // picker receives no request.
    dlg.OnOK();
    ASSERT_TRUE(dlg.IsDownloading());
    // Until the UI thread serves it, the worker waits and the handlers do nothing.
    dlg.OnBrowseBinary();
    dlg.OnCommSettingChange();
    dlg.OnHelp();
    dlg.OnOK();
    EXPECT_TRUE(rig.picker.requests.empty());
    // A positive wake count shows the worker's traffic passed through the UI thread. offUiThread
    // staying false shows no display call came from the worker thread.
    dlg.WaitForDownload();

    EXPECT_FALSE(dlg.IsDownloading());
    EXPECT_GT(rig.uiThread.wakes.load(), 0);
    EXPECT_FALSE(rig.display.offUiThread);
    EXPECT_EQ(std::string(rig.Line("COM1").received.begin(), rig.Line("COM1").received.end()),
              rom.bytes);
    // 5000 bytes makes five steps, one per 1024-byte chunk begun: four full chunks and one of 904
    // bytes. This matches the range 0..5.
    EXPECT_EQ(rig.display.steps, 5);
    // The row stays up with the bar full (the engine's hide is not passed on).
    EXPECT_THAT(rig.display.log, ElementsAre("started", "busy:1", "range:0..5", "step:1", "pos:0",
                                             "bar:show", "busy:0", "pos:5", "finished:ok"));
    EXPECT_EQ(rig.Line("COM1").opens, 2);  // the probe, then the one kept open
    EXPECT_TRUE(dlg.Engine().PortReady());
}

TEST(DialogDownload, CancelFromTheUiThreadEndsItAndTheDialogStays) {
    // 50000 bytes, so the download is still sending when OnCancel arrives.
    const OneRomFile rom(50000);
    DownloadRig rig(rom);
    CLoaderDlg& dlg = *rig.dialog;

    dlg.OnOK();
    dlg.OnCancel();  // Esc, "Exit" or the close box
    dlg.WaitForDownload();

    // The first OnCancel only cancels the download and the dialog stays open. The user sees
    // "Download cancelled!" once, the port got only part of the image, and the row finishes as
    // failed.
    EXPECT_FALSE(rig.window.ended);
    EXPECT_TRUE(dlg.Engine().WasCancelled());
    EXPECT_EQ(rig.display.messages, Strings{"Download cancelled!"});
    EXPECT_FALSE(rig.display.offUiThread);
    EXPECT_LT(rig.Line("COM1").received.size(), rom.bytes.size());
    EXPECT_EQ(rig.display.log.back(), "finished:failed");

    // Afterwards the dialog ends as usual.
    dlg.OnCancel();
    EXPECT_EQ(rig.window.ended, IDCANCEL);
}

TEST(DialogDownload, GoingMidDownloadCancelsWaitsAndPutsThePortBack) {
    const OneRomFile rom(50000);
    DownloadRig rig(rom);
    CLoaderDlg& dlg = *rig.dialog;

    dlg.OnOK();
    // Reset runs the destructor while the worker is still sending. The checks show it cancelled
    // the download, sent no "finished" display call, and closed COM1 with the fake line's default
    // rate back.
    rig.dialog.reset();

    EXPECT_EQ(rig.display.messages, Strings{"Download cancelled!"});
    EXPECT_EQ(std::count(rig.display.log.begin(), rig.display.log.end(), "finished:failed"), 0);
    EXPECT_FALSE(rig.Line("COM1").open);
    EXPECT_EQ(rig.Line("COM1").state.BaudRate, FakeLine().state.BaudRate);
}

// The display log is cleared after start, so the single "help" entry is OnHelp's only display
// call.
TEST(DialogHelp, F1ShowsTheGuide) {
    DialogRig rig;
    CLoaderDlg& dlg = rig.Start();
    rig.display.log.clear();
    dlg.OnHelp();
    EXPECT_THAT(rig.display.log, ElementsAre("help"));
}
