// What the user sees of a download through the dialog logic: the busy state,
// the status in the progress row, the messages of one download in one box,
// the restore failure at exit once, and help without a browser.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "app/download_status.h"
#include "tests/app/logic/dialog_fakes.h"

using namespace kw;
using namespace kw::test;
using Strings = std::vector<std::string>;

namespace {

// A binary of `size` bytes from memory, for the fixed layouts (or a .rom).
class OneFile : public FileOpener {
  public:
    explicit OneFile(std::size_t size) : bytes(size, '\x5a') {}
    std::unique_ptr<File> OpenRead(const std::string&, int&) const override {
        return std::make_unique<MemoryFile>(bytes);
    }
    std::string bytes;
};

struct Outcome {
    const char* name;
    const char* binary;
    std::size_t size;
    void (*arrange)(FakeLine&);
    bool cancel;
    const char* status;  // regular expression for the last status text
    Strings boxes;       // each box's text (lines joined by '\n')
    bool barFull;
};

class DialogOutcome : public ::testing::TestWithParam<Outcome> {};

TEST_P(DialogOutcome, BusyWhileItRunsThenTheRowAndOneBoxSayHowItEnded) {
    const Outcome& c = GetParam();
    const OneFile file(c.size);
    DialogRig rig({"COM1"});
    rig.seams.files = &file;
    CLoaderDlg& dlg = rig.Start();
    c.arrange(rig.Line("COM1"));
    rig.window.texts[IDC_BINARY] = c.binary;
    rig.window.texts[IDC_CONFIG] = "";
    // What the dialog shows behind each box as it comes up.
    Strings behindBoxes;
    rig.display.onBox = [&] {
        behindBoxes.push_back(rig.window.texts[IDCANCEL] + ", " +
                              std::to_string(rig.window.disabled.size()) + " disabled, " +
                              (rig.display.statuses.empty() ? "" : rig.display.statuses.back()));
    };

    dlg.OnOK();
    ASSERT_TRUE(dlg.IsDownloading());
    EXPECT_EQ(rig.window.disabled,
              (std::set<int>{IDC_BINARY, IDC_BROWSE_BINARY, IDC_CONFIG, IDC_BROWSE_CONFIG, IDC_PORT,
                             IDC_BAUD, IDOK}));
    EXPECT_EQ(rig.window.texts[IDCANCEL], "Cancel");
    // A drop is no action while it runs.
    dlg.OnDropFiles({"/roms/other.bin"});
    if (c.cancel) dlg.OnCancel();
    dlg.WaitForDownload();

    EXPECT_TRUE(rig.window.disabled.empty());
    EXPECT_EQ(rig.window.texts[IDCANCEL], "Exit");
    // Out of "Cancel", where disabling the rest had put it: Enter downloads.
    EXPECT_EQ(rig.window.focus, IDC_BINARY);
    EXPECT_EQ(rig.window.texts[IDC_BINARY], c.binary);
    EXPECT_EQ(rig.display.messages, c.boxes);
    ASSERT_FALSE(rig.display.statuses.empty());
    EXPECT_TRUE(std::regex_match(rig.display.statuses.back(), std::regex(c.status)))
        << rig.display.statuses.back();
    // The dialog has reset before the box comes up over it.
    EXPECT_EQ(behindBoxes,
              Strings(c.boxes.size(), "Exit, 0 disabled, " + rig.display.statuses.back()));
    // The row is still up: shown, never hidden.
    const auto& log = rig.display.log;
    EXPECT_NE(std::find(log.begin(), log.end(), "bar:show"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "bar:hide"), log.end());
    EXPECT_EQ(log[log.size() - 2] == "pos:5", c.barFull);
    EXPECT_FALSE(rig.display.offUiThread);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogOutcome,
    ::testing::Values(Outcome{"Sent",
                              "/roms/game.rom",
                              5000,
                              [](FakeLine&) {},
                              false,
                              R"(Sent 5000 bytes to COM1 \(/fake/COM1\) in \d+\.\d s)",
                              {},
                              true},
                      // A device that went away: its write error once, no flush error;
                      // the count is what the port took, the failing write's none.
                      Outcome{"DeviceGone",
                              "/roms/game.rom",
                              5000,
                              [](FakeLine& line) {
                                  line.failWriteOnChunk = 2;
                                  line.failWriteError = EIO;
                                  line.failError = EIO;
                                  line.failFlush = true;
                              },
                              false,
                              "Download failed after 1024 of 5000 bytes: "
                              "Error writing to comm port!",
                              {"Error writing to comm port!"},
                              false},
                      Outcome{"BadSize",
                              "/roms/game.bin",
                              5000,
                              [](FakeLine&) {},
                              false,
                              "Download failed: Bad File size!",
                              {"Bad File size!\nError reading ROM!"},
                              false},
                      Outcome{"Cancelled",
                              "/roms/game.rom",
                              50000,
                              [](FakeLine&) {},
                              true,
                              R"(Download cancelled after \d+ of 50000 bytes)",
                              {"Download cancelled!"},
                              false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DialogOutcome, TheBoxCarriesTheDetailLinesAndTheNextActionClearsTheRow) {
    const OneFile file(5000);
    DialogRig rig({"COM1"});
    rig.seams.files = &file;
    CLoaderDlg& dlg = rig.Start();
    rig.window.texts[IDC_BINARY] = "/roms/game.bin";
    dlg.OnOK();
    dlg.WaitForDownload();
    ASSERT_EQ(rig.display.details.size(), 1u);
    // The size found and the sizes allowed, as the command line says them.
    EXPECT_THAT(rig.display.details[0], ::testing::HasSubstr("5000"));
    EXPECT_THAT(rig.display.details[0], ::testing::HasSubstr("8192"));

    rig.display.log.clear();
    dlg.OnBrowseConfig();  // cancelled: still the next action
    EXPECT_EQ(rig.display.log, Strings{"bar:hide"});
    EXPECT_EQ(rig.display.statuses.back(), "");
}

TEST(DialogOutcome, StatusWhileSendingHasPercentBytesRateAndTimeLeft) {
    const OneFile file(5000);
    DialogRig rig({"COM1"});
    // The send keeps to the line's time (10 bits a byte at 57600 baud), on a
    // clock that only moves when slept on: 1024 bytes take 0.178 s.
    FakeClock clock;
    rig.seams.clock = &clock;
    rig.seams.files = &file;
    CLoaderDlg& dlg = rig.Start();
    rig.window.texts[IDC_BINARY] = "/roms/game.rom";
    dlg.OnOK();
    dlg.WaitForDownload();
    EXPECT_EQ(rig.display.statuses, (Strings{
                                        "  0%  0.0/4.9 KiB  0.0 KiB/s  --:-- left",
                                        " 20%  1.0/4.9 KiB  5.6 KiB/s  0:01 left",
                                        " 40%  2.0/4.9 KiB  5.6 KiB/s  0:01 left",
                                        " 61%  3.0/4.9 KiB  5.6 KiB/s  0:00 left",
                                        " 81%  4.0/4.9 KiB  5.6 KiB/s  0:00 left",
                                        "100%  4.9/4.9 KiB  5.6 KiB/s  0:00 left",
                                        "Sent 5000 bytes to COM1 (/fake/COM1) in 0.9 s",
                                    }));
}

// A cancel right after a write counts that write's chunk, which the
// cartridge may have received though the bar has not stepped for it; the
// box is information, as the user asked for it.
TEST(DialogOutcome, ACancelCountsWhatThePortAcceptedInAnInformationBox) {
    const OneFile file(5000);
    DialogRig rig({"COM1"});
    rig.seams.files = &file;
    CLoaderDlg& dlg = rig.Start();
    rig.Line("COM1").onWrite = [&dlg](int chunk) {
        if (chunk == 2) dlg.Engine().RequestCancel();
    };
    rig.window.texts[IDC_BINARY] = "/roms/game.rom";
    dlg.OnOK();
    dlg.WaitForDownload();
    EXPECT_EQ(rig.display.statuses.back(), "Download cancelled after 2048 of 5000 bytes");
    const auto& log = rig.display.log;
    EXPECT_NE(std::find(log.begin(), log.end(), "info:Download cancelled!"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "msg:Download cancelled!"), log.end());
}

TEST(DialogEnd, ARestoreThatFailsAtExitShowsItsMessageOnce) {
    DialogRig rig({"COM1"});
    CLoaderDlg& dlg = rig.Start();
    FakeLine& line = rig.Line("COM1");
    line.failSetCommStateCall = line.setCommStateCalls + 1;
    dlg.OnCancel();
    dlg.OnDestroy();
    rig.dialog.reset();
    EXPECT_EQ(rig.display.messages, Strings{"Unable to reset comm port settings!"});
    EXPECT_FALSE(line.open);
}

struct HelpCase {
    const char* name;
    bool browserStarts;
    const char* guide;
    Strings messages;
    const char* detail;
};

class DialogHelpFallback : public ::testing::TestWithParam<HelpCase> {};

TEST_P(DialogHelpFallback, SaysWhereTheGuideIsWhenNoBrowserStarts) {
    const HelpCase& c = GetParam();
    DialogRig rig;
    CLoaderDlg& dlg = rig.Start();
    rig.display.browserStarts = c.browserStarts;
    rig.display.guide = c.guide;
    dlg.OnHelp();
    EXPECT_EQ(rig.display.messages, c.messages);
    if (!c.messages.empty()) {
        EXPECT_THAT(rig.display.details[0], ::testing::HasSubstr(c.detail));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogHelpFallback,
    ::testing::Values(HelpCase{"BrowserStarts", true, "/opt/kw/user-guide.html", {}, ""},
                      HelpCase{"NoBrowser",
                               false,
                               "/opt/kw/user-guide.html",
                               {"No web browser could be started to show the user guide."},
                               "/opt/kw/user-guide.html"},
                      HelpCase{"NoGuide",
                               false,
                               "",
                               {"The user guide was not found."},
                               "share/doc/kestrelwing/user-guide.html"}),
    [](const auto& param) { return std::string(param.param.name); });

// The bar as the Windows control has it: a range of one step per 1024 bytes
// begun (the control's range ends at 65535), then a step for each chunk's
// bytes through.
struct BarCase {
    std::uint32_t length;
    int range;
};

class DownloadStatusBar : public ::testing::TestWithParam<BarCase> {};

TEST_P(DownloadStatusBar, WorksRangeAndStepsOutOfTheBytes) {
    FakeDisplay display;
    FakeClock clock;
    DownloadStatus status(display, display, clock);
    status.Begin();
    status.Started(GetParam().length);
    std::uint32_t sent = 0;
    while (sent < GetParam().length) {
        sent = std::min<std::uint32_t>(sent + 1024, GetParam().length);
        status.Progressed(sent);
    }
    status.Ended(SendResult{true, false, GetParam().length, GetParam().length});
    EXPECT_EQ(display.log, (Strings{"range:0.." + std::to_string(GetParam().range), "step:1",
                                    "pos:0", "bar:show"}));
    EXPECT_EQ(display.steps, static_cast<int>((GetParam().length + 1023) / 1024));
}

INSTANTIATE_TEST_SUITE_P(Lengths, DownloadStatusBar,
                         ::testing::Values(BarCase{1, 1}, BarCase{1024, 1}, BarCase{1025, 2},
                                           BarCase{5 * 1024, 5}, BarCase{132000, 129},
                                           BarCase{65537 * 1024, 1}));

}  // namespace

// The rate under the status texts, with the clock in the test's hand.
TEST(TransferRate, CountsTheLastTwoSecondsAndTellsTheTimeLeft) {
    using namespace std::chrono_literals;
    const RateMeter::Clock::time_point t0{};
    RateMeter meter;
    meter.Start(t0);
    EXPECT_DOUBLE_EQ(meter.Rate(0, t0), 0.0);
    EXPECT_DOUBLE_EQ(meter.Rate(2048, t0 + 1s), 2048.0);
    EXPECT_DOUBLE_EQ(meter.Rate(4096, t0 + 2s), 2048.0);
    // The start has dropped out of the window: 3072 bytes since 1 s.
    EXPECT_DOUBLE_EQ(meter.Rate(5120, t0 + 4s), 1024.0);
    EXPECT_EQ(TimeLeftText(61440, 1024), "1:00 left");
    EXPECT_EQ(TimeLeftText(1000, 0), "--:-- left");
    EXPECT_EQ(TransferProgressText(2048, 4096, 1024), " 50%  2.0/4.0 KiB  1.0 KiB/s  0:02 left");
}
