// CLoaderEngine against a fake port: the port's setup and the download
// command step by step, every message in its order and count, and the state
// left behind.

#include "serial/loader_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <new>

#include "image/rom_builder.h"
#include "serial/port_map.h"
#include "tests/support/recording_notes.h"
#include "tests/support/fake_comm_port.h"
#include "tests/support/pattern_bytes.h"
#include "tests/support/recording_ui.h"
#include "tests/support/temp_dir.h"

namespace kw {
namespace {

using test::FakeLine;
using test::FakeOpener;
using test::PatternBytes;
using test::RecordingUi;
using test::TempDir;
using Strings = std::vector<std::string>;

// The one message any failure of a chunk shows, whatever the cause.
constexpr const char* kWriteError = "Error writing to comm port!";

// The fake line records each call made on it. The opener hands it out for any device, and the map
// ties COM1 and COM2 to two fake paths.
class EngineTest : public ::testing::Test {
  protected:
    EngineTest()
        : opener(line),
          ports(PortMap::Explicit({{"COM1", "/dev/fake1"}, {"COM2", "/dev/fake2"}})),
          engine(ui.Ui(), opener, ports) {
        // The engine's waits for the line run on the fake clock. Pacing is then read from
        // clock.Elapsed() and can be hooked through onSleep.
        engine.SetClock(clock);
        // Every test starts from COM1 at 57600 and changes only what it tests.
        request.port = "COM1";
        request.rate = "57600";
    }

    // Opens COM1 and forgets what that recorded.
    void OpenReady() {
        ASSERT_EQ(engine.OpenCommPort(request), 1);
        ASSERT_TRUE(engine.PortReady());
        // The open's calls, events and messages are dropped, so each test's expectations list only
        // the steps it makes itself.
        line.calls.clear();
        ui.events.clear();
        ui.messages.clear();
    }

    // A .rom image of exactly `size` bytes, named in the request.
    std::vector<std::uint8_t> UseRom(std::size_t size) {
        auto bytes = PatternBytes(size);
        // Write returns the file's path. A .rom image is sent exactly as written, unlike a .bin,
        // which is built first.
        request.binary = dir.Write("image.rom", bytes);
        return bytes;
    }

    // The download command as a front end runs it: the refusals, then the
    // build and send. What CheckRequest decided.
    Refusal OnOK() {
        // Download's own result is not looked at here; callers check the line and the messages
        // instead.
        const Refusal refusal = engine.CheckRequest(request);
        if (refusal == Refusal::kNone) engine.Download(request);
        return refusal;
    }

    Strings Events(const std::string& prefix) const {
        Strings out;
        for (const auto& e : ui.events)
            if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
        return out;
    }

    TempDir dir;
    FakeLine line;
    FakeOpener opener;
    PortMap ports;
    RecordingUi ui;
    test::FakeClock clock;
    // Declared last but for the request, the engine is built after the ui, opener and ports it is
    // given, and destroyed before them. Its destructor still restores a held port on the fake
    // line.
    CLoaderEngine engine;
    DownloadRequest request;
};

// ---- OpenCommPort ----

TEST_F(EngineTest, OpenConfiguresEightNOneKeepingTheRest) {
    // The fake's own settings before any open, to compare with what the restore puts back.
    const DCB own = line.state;
    EXPECT_EQ(engine.OpenCommPort(request), 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(line.openedDevice, "/dev/fake1");
    // Settings are read before they are set, and the mask is read before it is set, so both can be
    // put back on restore.
    EXPECT_EQ(line.calls, (Strings{"Open /dev/fake1", "GetCommState", "SetCommState 57600",
                                   "GetCommMask", "SetCommMask 196", "SetupComm 2048 1024"}));
    // The settings the port was given.
    EXPECT_EQ(line.state.BaudRate, 57600u);
    // Eight data bits, no parity, one stop bit and binary mode: the 8N1 of the messages.
    EXPECT_EQ(line.state.ByteSize, 8);
    EXPECT_EQ(line.state.Parity, NOPARITY);
    EXPECT_EQ(line.state.StopBits, ONESTOPBIT);
    EXPECT_EQ(line.state.fBinary, 1);
    // Every other setting stays as the fake had it.
    EXPECT_EQ(line.state.native, own.native);  // everything else as found
    EXPECT_EQ(line.mask, 196u);
    // Ready because the port is held: no caller stores a flag.
    EXPECT_TRUE(engine.PortReady());
    // The held port is named as requested, by its COM name, not by the device path.
    EXPECT_EQ(engine.HeldPort(), "COM1");
    // What was found on the port, settings and mask, is what the restore puts back.
    engine.RestoreCommPort();
    EXPECT_EQ(line.state.BaudRate, own.BaudRate);
    EXPECT_EQ(line.state.native, own.native);
    // The mask the fake line had before the open.
    EXPECT_EQ(line.mask, 0x0001u);
    EXPECT_FALSE(engine.PortReady());
    EXPECT_EQ(engine.HeldPort(), "");
}

// A step made to fail by arrange, and the message expected for it. An empty message means none may
// be shown.
struct OpenStepCase {
    const char* name;
    void (*arrange)(FakeLine&);
    const char* message;
};

class OpenStepFailure : public EngineTest, public ::testing::WithParamInterface<OpenStepCase> {};

TEST_P(OpenStepFailure, ShowsItsMessageAndHoldsNoPort) {
    GetParam().arrange(line);
    EXPECT_EQ(engine.OpenCommPort(request), 0);
    // A refused open is silent; every later step shows exactly its own message.
    if (GetParam().message[0] == '\0') {
        EXPECT_TRUE(ui.messages.empty());
    } else {
        EXPECT_EQ(ui.messages, Strings{GetParam().message});
    }
    EXPECT_FALSE(engine.PortReady());
    EXPECT_EQ(engine.HeldPort(), "");
    // Equal counts show that a failure after the open still closed the line.
    EXPECT_FALSE(line.open);
    EXPECT_EQ(line.opens, line.closes);
}

// The ...Call fields count calls from 1. 1 fails the open's own call, while 2, used in later
// tests, fails the restore's.
const OpenStepCase kOpenSteps[] = {
    {"Open", [](FakeLine& l) { l.refuseOpen = true; }, ""},
    {"GetCommState", [](FakeLine& l) { l.failGetCommState = true; },
     "Unable to get status of comm port!"},
    {"SetCommState", [](FakeLine& l) { l.failSetCommStateCall = 1; },
     "Unable to set comm port to 57600/8N1!"},
    {"GetCommMask", [](FakeLine& l) { l.failGetCommMask = true; },
     "Unable to get comm port event mask!"},
    {"SetCommMask", [](FakeLine& l) { l.failSetCommMaskCall = 1; },
     "Unable to set comm port event mask!"},
    {"SetupComm", [](FakeLine& l) { l.failSetupComm = true; }, "Unable to set buffer sizes!"},
};

INSTANTIATE_TEST_SUITE_P(Steps, OpenStepFailure, ::testing::ValuesIn(kOpenSteps),
                         [](const auto& param) { return std::string(param.param.name); });

// No message, but the failure records the error, the holder's process id as the fake reports it,
// and the device path, so a front end can say who holds the port.
TEST_F(EngineTest, AHeldPortFailsSilentlyAndTellsWhy) {
    line.refuseOpen = true;
    EXPECT_EQ(engine.OpenCommPort(request), 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(engine.LastOpenFailure().osError, EBUSY);
    EXPECT_EQ(engine.LastOpenFailure().holderPid, 4242);
    EXPECT_EQ(engine.LastOpenFailure().device, "/dev/fake1");
}

// COM7 is not in the map: nothing is called on the line, the error is ENODEV and no device is
// named.
TEST_F(EngineTest, AComNameWithoutDeviceFailsSilently) {
    request.port = "COM7";
    EXPECT_EQ(engine.OpenCommPort(request), 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(line.calls.empty());
    EXPECT_EQ(engine.LastOpenFailure().osError, ENODEV);
    EXPECT_TRUE(engine.LastOpenFailure().device.empty());
}

// A path is opened as it stands and not looked up in the map.
TEST_F(EngineTest, ADevicePathIsOpenedAsGiven) {
    request.port = "/dev/pts/9";
    EXPECT_EQ(engine.OpenCommPort(request), 1);
    EXPECT_EQ(line.openedDevice, "/dev/pts/9");
}

// The rate is named in the message, and the port opened for it is closed again.
TEST_F(EngineTest, ARefusedRateNamesTheNumber) {
    request.rate = "14400";
    line.refuseRate = 14400;
    EXPECT_EQ(engine.OpenCommPort(request), 0);
    EXPECT_EQ(ui.messages, Strings{"Unable to set comm port to 14400/8N1!"});
    EXPECT_FALSE(line.open);
    // Picking another rate tries again.
    request.rate = "9600";
    // A setting change with a rate the line takes opens the port again at that rate.
    engine.OnCommSettingChange(request);
    EXPECT_TRUE(engine.PortReady());
    EXPECT_EQ(line.state.BaudRate, 9600u);
}

struct RateCase {
    const char* text;
    int rate;
};

class RateParse : public ::testing::TestWithParam<RateCase> {};

// By the rows: leading whitespace and a sign are taken, reading stops at the first non-digit, and
// no digits give 0. "- 5" gives 0 because a space follows the sign. Overflow stops at INT_MAX or
// INT_MIN.
TEST_P(RateParse, ReadsLikeAtoi) {
    EXPECT_EQ(CLoaderEngine::ParseRate(GetParam().text), GetParam().rate);
}

INSTANTIATE_TEST_SUITE_P(Texts, RateParse,
                         ::testing::Values(RateCase{"57600", 57600}, RateCase{"2400", 2400},
                                           RateCase{"  14400 baud", 14400}, RateCase{"+9600", 9600},
                                           RateCase{"-5", -5}, RateCase{"\t19200x", 19200},
                                           RateCase{"abc", 0}, RateCase{"", 0}, RateCase{"- 5", 0},
                                           RateCase{"99999999999", INT_MAX},
                                           RateCase{"-99999999999", INT_MIN}));

TEST_F(EngineTest, TheRefusalMessageCarriesTheSignedNumber) {
    request.rate = "-5";
    // -5 as an unsigned 32-bit value is 4294967291, the rate the engine hands the line for "-5".
    // The message must still show the signed text.
    line.refuseRate = static_cast<std::uint32_t>(-5);
    EXPECT_EQ(engine.OpenCommPort(request), 0);
    EXPECT_EQ(ui.messages, Strings{"Unable to set comm port to -5/8N1!"});
}

// ---- RestoreCommPort and OnCommSettingChange ----

TEST_F(EngineTest, RestorePutsMaskAndSettingsBackAndCloses) {
    const DCB own = line.state;
    OpenReady();
    engine.RestoreCommPort();
    EXPECT_TRUE(ui.messages.empty());
    // Restore runs mask, then settings, then close. 9600 is the fake's own rate, read at the open.
    EXPECT_EQ(line.calls, (Strings{"SetCommMask 1", "SetCommState 9600", "Close"}));
    EXPECT_EQ(line.mask, 0x0001u);
    EXPECT_EQ(line.state.BaudRate, own.BaudRate);
    EXPECT_EQ(line.state.ByteSize, own.ByteSize);
    EXPECT_EQ(line.state.Parity, own.Parity);
    EXPECT_EQ(line.state.StopBits, own.StopBits);
    EXPECT_EQ(line.state.fBinary, own.fBinary);
    EXPECT_EQ(line.state.native, own.native);
    EXPECT_FALSE(engine.PortReady());
}

TEST_F(EngineTest, RestoreMaskFailureKeepsThePortAndState) {
    OpenReady();
    // The second mask call is the restore's. Nothing after it runs: the settings stay at 57600 and
    // the port stays held.
    line.failSetCommMaskCall = 2;
    engine.RestoreCommPort();
    EXPECT_EQ(ui.messages, Strings{"Unable to reset comm port event mask!"});
    EXPECT_TRUE(engine.PortReady());
    EXPECT_TRUE(line.open);
    EXPECT_EQ(line.mask, 196u);
    EXPECT_EQ(line.state.BaudRate, 57600u);
}

TEST_F(EngineTest, RestoreSettingsFailureLeavesTheSavedMask) {
    OpenReady();
    // The mask is already back when the settings call fails, so only the settings keep the open's
    // values.
    line.failSetCommStateCall = 2;
    engine.RestoreCommPort();
    EXPECT_EQ(ui.messages, Strings{"Unable to reset comm port settings!"});
    EXPECT_TRUE(engine.PortReady());
    EXPECT_EQ(line.mask, 0x0001u);
    EXPECT_EQ(line.state.BaudRate, 57600u);
}

// Nothing can be put back on a device that went away: it is closed, and the
// failure that found it gone is the only message.
TEST_F(EngineTest, RestoreOfAGoneDeviceClosesItSilently) {
    OpenReady();
    line.failSetCommMaskCall = 2;
    // The error the fake gives marks the device as gone; the engine then closes the port with no
    // message.
    line.failError = test::kFakeGone;
    engine.RestoreCommPort();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(engine.PortReady());
    EXPECT_FALSE(line.open);
}

TEST_F(EngineTest, SettingChangeReopensTheSamePortAtTheNewRate) {
    OpenReady();
    request.rate = "9600";
    engine.OnCommSettingChange(request);
    EXPECT_TRUE(ui.messages.empty());
    // Restore of the old port, then the full open sequence on the same device at the new rate.
    EXPECT_EQ(line.calls, (Strings{"SetCommMask 1", "SetCommState 9600", "Close", "Open /dev/fake1",
                                   "GetCommState", "SetCommState 9600", "GetCommMask",
                                   "SetCommMask 196", "SetupComm 2048 1024"}));
    EXPECT_TRUE(engine.PortReady());
    // The port's own settings were read again after the restore, and are
    // what the next restore puts back.
    line.calls.clear();
    engine.RestoreCommPort();
    EXPECT_EQ(line.calls, (Strings{"SetCommMask 1", "SetCommState 9600", "Close"}));
    EXPECT_EQ(line.state.BaudRate, 9600u);
    // A byte size of 7 is the fake's own setting, read again at the reopen. The 8N1 values set in
    // between were never saved as the port's own.
    EXPECT_EQ(line.state.ByteSize, 7);
}

TEST_F(EngineTest, SettingChangeClosesTheOldPortEvenWhenItsRestoreFails) {
    OpenReady();
    line.failSetCommStateCall = 2;
    request.port = "COM2";
    // A restore that fails does not keep the old port: it is closed once and the new one, COM2, is
    // opened.
    engine.OnCommSettingChange(request);
    EXPECT_EQ(ui.messages, Strings{"Unable to reset comm port settings!"});
    EXPECT_EQ(line.closes, 1);
    EXPECT_EQ(line.openedDevice, "/dev/fake2");
    EXPECT_TRUE(engine.PortReady());
}

TEST_F(EngineTest, SettingChangeFromNoPortOnlyOpens) {
    engine.OnCommSettingChange(request);
    // With nothing held there is nothing to restore, so the first call is the open.
    EXPECT_EQ(line.calls.front(), "Open /dev/fake1");
    EXPECT_TRUE(engine.PortReady());
}

TEST_F(EngineTest, SettingChangeToAHeldPortLeavesNoPort) {
    OpenReady();
    line.refuseOpen = true;
    // The old port is restored and closed, the new one is refused silently, and no port is left
    // held.
    engine.OnCommSettingChange(request);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(engine.PortReady());
    EXPECT_EQ(engine.HeldPort(), "");
}

TEST(EngineLifetime, DestructorRestoresAndClosesAHeldPort) {
    FakeLine line;
    FakeOpener opener(line);
    const PortMap ports = PortMap::Explicit({{"COM1", "/dev/fake1"}});
    RecordingUi ui;
    {
        CLoaderEngine engine(ui.Ui(), opener, ports);
        DownloadRequest request;
        request.port = "COM1";
        request.rate = "57600";
        ASSERT_EQ(engine.OpenCommPort(request), 1);
        line.calls.clear();
    }
    // The destructor makes the same three calls as RestoreCommPort.
    EXPECT_EQ(line.calls, (Strings{"SetCommMask 1", "SetCommState 9600", "Close"}));
    EXPECT_FALSE(line.open);
}

TEST(EngineLifetime, DestructorClosesEvenWhenTheRestoreFails) {
    FakeLine line;
    FakeOpener opener(line);
    const PortMap ports = PortMap::Explicit({{"COM1", "/dev/fake1"}});
    RecordingUi ui;
    {
        CLoaderEngine engine(ui.Ui(), opener, ports);
        DownloadRequest request;
        request.port = "COM1";
        request.rate = "57600";
        ASSERT_EQ(engine.OpenCommPort(request), 1);
        // The destructor shows the restore's failure but still closes. RestoreCommPort, by
        // contrast, keeps the port after the same failure.
        line.failSetCommMaskCall = 2;
    }
    EXPECT_EQ(ui.messages, Strings{"Unable to reset comm port event mask!"});
    EXPECT_FALSE(line.open);
}

// ---- the refusals of CheckRequest ----

TEST_F(EngineTest, NoPortReadyIsRefusedFirstAndAlone) {
    // The binary is empty too, yet only the port's refusal is told: no port is tested first.
    request.binary.clear();
    EXPECT_EQ(OnOK(), Refusal::kNoPort);
    EXPECT_EQ(ui.messages, Strings{"You must select a comm port to use!"});
    // A lone message, without the busy events or any bar.
    EXPECT_EQ(ui.events, Strings{"msg:You must select a comm port to use!"});  // nothing else
    EXPECT_EQ(ui.busy, 0);
}

struct NameCase {
    const char* name;
    bool accepted;
};

class BinaryName : public EngineTest, public ::testing::WithParamInterface<NameCase> {};

// By the rows: the name must end in .bin, .itv or .rom in any letter case, and ".rom" alone
// passes. A trailing space, a longer ending or no dot refuses it.
TEST_P(BinaryName, IsAcceptedOrRefused) {
    OpenReady();
    request.binary = GetParam().name;
    // A refusal of the name is told apart, so that the dialog can move the
    // focus to the binary's box.
    EXPECT_EQ(engine.CheckRequest(request),
              GetParam().accepted ? Refusal::kNone : Refusal::kBinary);
    if (GetParam().accepted) {
        EXPECT_TRUE(ui.messages.empty());
    } else {
        EXPECT_EQ(ui.messages, Strings{"You must specify a binary to download!"});
        // Why: the endings a binary may have.
        EXPECT_EQ(ui.details, Strings{"The file name must end in .bin, .itv or .rom."});
    }
    EXPECT_EQ(ui.busy, 0);
    EXPECT_TRUE(Events("bar").empty());
}

INSTANTIATE_TEST_SUITE_P(Names, BinaryName,
                         ::testing::Values(NameCase{"/home/user/games/game.bin", true},
                                           NameCase{"game.Rom", true}, NameCase{"GAME.ITV", true},
                                           NameCase{"mixed.bIn", true}, NameCase{".rom", true},
                                           NameCase{"game.bi", false}, NameCase{"game.binx", false},
                                           NameCase{"game.bin ", false}, NameCase{"abc", false},
                                           NameCase{"", false}, NameCase{"bin", false},
                                           NameCase{"game.cfg", false}));

// The name passes, so the empty rate is what refuses, and nothing reaches the line.
TEST_F(EngineTest, AnEmptyRateIsRefusedAfterTheName) {
    OpenReady();
    request.binary = "game.bin";
    request.rate.clear();
    EXPECT_EQ(OnOK(), Refusal::kRate);
    EXPECT_EQ(ui.messages, Strings{"Invalid baud rate!"});
    EXPECT_EQ(ui.busy, 0);
    EXPECT_TRUE(line.chunks.empty());
}

TEST_F(EngineTest, TheNameIsTestedBeforeTheRate) {
    OpenReady();
    // Both the name and the rate are wrong here; only the name's refusal shows, so the name is
    // tested first.
    request.binary = "game.txt";
    request.rate.clear();
    EXPECT_EQ(OnOK(), Refusal::kBinary);
    EXPECT_EQ(ui.messages, Strings{"You must specify a binary to download!"});
}

// The engine keeps no request: each call tests or builds the one it is given.
TEST_F(EngineTest, EachCallTakesTheRequestItIsGiven) {
    OpenReady();
    UseRom(10);
    DownloadRequest unnamed = request;
    unnamed.binary.clear();
    // The copy without a name is refused, yet the original passes and sends its 10 bytes. The
    // refusal left nothing behind in the engine.
    EXPECT_EQ(engine.CheckRequest(unnamed), Refusal::kBinary);
    EXPECT_EQ(engine.CheckRequest(request), Refusal::kNone);
    EXPECT_TRUE(engine.Download(request));
    EXPECT_EQ(ui.messages, Strings{"You must specify a binary to download!"});
    EXPECT_EQ(line.received.size(), 10u);
}

// ---- the send ----

struct ChunkCase {
    std::size_t length;
    // The bar's range top, one step for each chunk.
    int blocks;
    std::vector<std::uint32_t> chunks;
};

// Full 1024-byte chunks and then a shorter last one when there is a remainder. Chunks(128, 928)
// lists 132000 bytes, since 128 × 1024 = 131072 and 131072 + 928 = 132000.
std::vector<std::uint32_t> Chunks(std::size_t full, std::uint32_t last) {
    std::vector<std::uint32_t> c(full, 1024);
    if (last) c.push_back(last);
    return c;
}

class Chunking : public EngineTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(Chunking, SendsEveryByteInChunksWithTheBar) {
    OpenReady();
    const auto bytes = UseRom(GetParam().length);
    EXPECT_EQ(engine.CheckRequest(request), Refusal::kNone);
    EXPECT_TRUE(engine.Download(request));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(line.chunks, GetParam().chunks);
    EXPECT_EQ(line.received, bytes);
    EXPECT_EQ(ui.rangeLow, 0);
    EXPECT_EQ(ui.rangeHigh, GetParam().blocks);
    EXPECT_EQ(ui.pos, GetParam().blocks);  // the top of the range
    EXPECT_EQ(engine.LastImageLength(), GetParam().length);
    // The exact order: busy, range and position set before the bar shows, and busy cleared before
    // the bar hides.
    EXPECT_EQ(ui.events, (Strings{"busy:1", "range:0.." + std::to_string(GetParam().blocks),
                                  "step:1", "pos:0", "bar:show", "busy:0", "bar:hide"}));
    EXPECT_FALSE(ui.barVisible);
    EXPECT_EQ(line.flushes, 1);
    EXPECT_EQ(line.purges, 0);  // a pseudo-terminal may still be passing on the last bytes
    // Each wait was entered with the event word at zero.
    for (auto word : line.eventWordOnEntry) EXPECT_EQ(word, 0u);
    EXPECT_TRUE(engine.PortReady());
    EXPECT_TRUE(line.open);
}

// A 1025-byte image makes two chunks, the second of a single byte. 132000 bytes make 129: 128 full
// chunks and 928 bytes.
INSTANTIATE_TEST_SUITE_P(Lengths, Chunking,
                         ::testing::Values(ChunkCase{1, 1, Chunks(0, 1)},
                                           ChunkCase{1024, 1, Chunks(1, 0)},
                                           ChunkCase{1025, 2, Chunks(1, 1)},
                                           ChunkCase{5 * 1024, 5, Chunks(5, 0)},
                                           ChunkCase{132000, 129, Chunks(128, 928)}));

TEST_F(EngineTest, EachWriteIsFollowedByItsWait) {
    OpenReady();
    UseRom(2048 + 5);
    OnOK();
    // 2048 + 5 bytes give three writes, each followed by its wait. The flush comes once, at the
    // end.
    EXPECT_EQ(line.calls,
              (Strings{"WriteFile 1024", "WaitCommEvent", "WriteFile 1024", "WaitCommEvent",
                       "WriteFile 5", "WaitCommEvent", "FlushFileBuffers"}));
}

TEST_F(EngineTest, EveryChunkMayStallForThreeLineTimesPlusTwoSeconds) {
    OpenReady();
    // 3000 bytes make the chunks 1024, 1024 and 952. Even the short last chunk gets the full
    // chunk's limit.
    UseRom(3000);
    OnOK();
    // 1024 bytes at 57600: 10240 bits, 177.8 ms; three of them 533.3 ms.
    const auto expected = std::chrono::microseconds(533333) + std::chrono::seconds(2);
    // With the default grace this equals three line times plus two seconds, so the grace is 2 s.
    EXPECT_EQ(StallLimit(1024, 57600, RequestOptions{}.stallGrace), expected);
    ASSERT_EQ(line.waits.size(), 3u);
    for (const LineWait& wait : line.waits) {
        EXPECT_EQ(wait.stallLimit, expected);
        EXPECT_NE(wait.cancel, nullptr);  // a cancel reaches into the port's waits
    }
}

// ---- the send never runs ahead of the line ----

struct PaceCase {
    const char* rate;
    std::size_t length;
};

class Pacing : public EngineTest, public ::testing::WithParamInterface<PaceCase> {};

// A port that reports every chunk drained at once (a pseudo-terminal) must not
// let the bar or the end of the download run ahead of the line.
TEST_P(Pacing, EachStepWaitsForTheLineTimeOfAllBytesSoFar) {
    // Set before the open, so the port runs at this rate.
    request.rate = GetParam().rate;
    OpenReady();
    UseRom(GetParam().length);
    const std::uint32_t rate = static_cast<std::uint32_t>(std::atoi(GetParam().rate));
    std::vector<std::chrono::microseconds> stepTimes;
    // The fake clock's time is recorded at each step of the bar.
    ui.onStepIt = [&](int) { stepTimes.push_back(clock.Elapsed()); };

    EXPECT_EQ(engine.CheckRequest(request), Refusal::kNone);
    EXPECT_TRUE(engine.Download(request));

    ASSERT_EQ(stepTimes.size(), line.chunks.size());
    std::uint64_t sent = 0;
    for (std::size_t i = 0; i < stepTimes.size(); ++i) {
        sent += line.chunks[i];
        // Cumulative: at 57600 two chunks are 2048 bytes, 20480 bits, which take 355.6 ms.
        EXPECT_GE(stepTimes[i], LineTime(sent, rate)) << "chunk " << i + 1;
    }
    // ...and not much longer: the floor, not a delay of its own.
    EXPECT_LT(clock.Elapsed(), LineTime(GetParam().length, rate) + std::chrono::milliseconds(60));
}

// At 2400 baud 65536 bytes take 273 s of fake time. One byte at 57600 is a single 10-bit chunk of
// 173.6 µs.
INSTANTIATE_TEST_SUITE_P(Rates, Pacing,
                         ::testing::Values(PaceCase{"2400", 65536}, PaceCase{"9600", 132000},
                                           PaceCase{"57600", 132000}, PaceCase{"57600", 1}),
                         [](const auto& p) {
                             // Names such as 57600Baud132000Bytes.
                             return std::string(p.param.rate) + "Baud" +
                                    std::to_string(p.param.length) + "Bytes";
                         });

// barAt is both the bar's last position and the number of chunks the line saw. writeErrors counts
// the messages, and bytesAccepted what the line kept.
struct SendFailureCase {
    const char* name;
    std::size_t chunks;  // of 1024 bytes
    void (*arrange)(FakeLine&);
    int barAt;
    std::size_t writeErrors;
    std::size_t bytesAccepted;
};

class SendFailure : public EngineTest, public ::testing::WithParamInterface<SendFailureCase> {};

TEST_P(SendFailure, ReportsEndsAfterTheChunkFlushesAndDiscardsTheRest) {
    OpenReady();
    UseRom(GetParam().chunks * 1024);
    GetParam().arrange(line);
    EXPECT_EQ(engine.CheckRequest(request), Refusal::kNone);
    EXPECT_FALSE(engine.Download(request));
    EXPECT_EQ(ui.messages, Strings(GetParam().writeErrors, kWriteError));
    EXPECT_EQ(ui.pos, GetParam().barAt);
    EXPECT_EQ(line.chunks.size(), static_cast<std::size_t>(GetParam().barAt));
    EXPECT_EQ(line.received.size(), GetParam().bytesAccepted);
    EXPECT_EQ(engine.AcceptedBytes(), GetParam().bytesAccepted);
    EXPECT_EQ(line.flushes, 1);
    EXPECT_EQ(line.purges, 1);
    // The rest is discarded only after the flush.
    EXPECT_EQ(line.calls.back(), "PurgeComm");  // after the flush
    EXPECT_EQ(ui.busy, 0);
    EXPECT_FALSE(ui.barVisible);
    EXPECT_EQ(ui.events.back(), "bar:hide");
    EXPECT_TRUE(engine.PortReady());
    EXPECT_TRUE(line.open);
}

// Whatever failed, and however many tests of the chunk would say so, the
// user reads "Error writing to comm port!" once; the count is what the port
// accepted, the failing chunk's bytes included.
INSTANTIATE_TEST_SUITE_P(
    Faults, SendFailure,
    ::testing::Values(SendFailureCase{"WriteFailsOnChunk3Of5", 5,
                                      [](FakeLine& l) { l.failWriteOnChunk = 3; }, 3, 1, 2048},
                      SendFailureCase{"WriteFailsAndBreakOnChunk3Of5", 5,
                                      [](FakeLine& l) {
                                          // Two faults on one chunk are still one message.
                                          l.failWriteOnChunk = 3;
                                          l.breakOnChunk = 3;
                                      },
                                      3, 1, 2048},
                      SendFailureCase{"ShortWriteOnChunk2", 3,
                                      [](FakeLine& l) { l.shortWriteOnChunk = 2; }, 2, 1, 2047},
                      SendFailureCase{"ShortWriteAndBreakOnChunk2", 3,
                                      [](FakeLine& l) {
                                          // One full chunk and one a byte short: 1024 + 1023 =
                                          // 2047.
                                          l.shortWriteOnChunk = 2;
                                          l.breakOnChunk = 2;
                                      },
                                      2, 1, 2047},
                      SendFailureCase{"BreakOnChunk1", 2, [](FakeLine& l) { l.breakOnChunk = 1; },
                                      1, 1, 1024},
                      SendFailureCase{"LineErrorOnLastChunk", 2,
                                      [](FakeLine& l) { l.lineErrorOnChunk = 2; }, 2, 1, 2048},
                      SendFailureCase{"WaitTimesOutOnChunk2", 4,
                                      [](FakeLine& l) { l.waitFailOnChunk = 2; }, 2, 1, 2048},
                      SendFailureCase{"WriteAndWaitFailOnChunk1", 2,
                                      [](FakeLine& l) {
                                          // A write that fails on chunk 1 keeps none of its bytes,
                                          // so 0 are accepted. A break or line error after a write
                                          // that went through keeps that chunk, as BreakOnChunk1's
                                          // 1024 shows.
                                          l.failWriteOnChunk = 1;
                                          l.waitFailOnChunk = 1;
                                      },
                                      1, 1, 0},
                      SendFailureCase{"DeviceGoneOnChunk2", 4,
                                      [](FakeLine& l) {
                                          // The write, the later calls and the flush all fail with
                                          // EIO; the send still ends with one message and one
                                          // chunk kept.
                                          l.failWriteOnChunk = 2;
                                          l.failWriteError = EIO;
                                          l.failError = EIO;
                                          l.failFlush = true;
                                      },
                                      2, 1, 1024}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(EngineTest, AWriteErrorCarriesItsCause) {
    OpenReady();
    UseRom(2048);
    line.failWriteOnChunk = 1;
    OnOK();
    // With no error of its own set, the fake's failing write gives ETIMEDOUT, and that cause is
    // the detail.
    EXPECT_EQ(ui.details, Strings{DescribePortError(ETIMEDOUT)});
}

TEST_F(EngineTest, AShortWriteSaysHowMuchThePortTook) {
    OpenReady();
    UseRom(2048);
    line.shortWriteOnChunk = 1;
    OnOK();
    // The fake takes one byte short of the chunk, and the detail gives both counts.
    EXPECT_EQ(ui.details, Strings{"The port accepted 1023 of 1024 bytes."});
}

TEST_F(EngineTest, AFlushFailureIsReportedAfterAGoodSend) {
    OpenReady();
    const auto bytes = UseRom(1500);
    line.failFlush = true;
    EXPECT_EQ(engine.CheckRequest(request), Refusal::kNone);
    // Every byte arrived, yet the download fails with the flush's own message.
    EXPECT_FALSE(engine.Download(request));
    EXPECT_EQ(ui.messages, Strings{"Unable to flush comm port transmit buffers!"});
    EXPECT_EQ(line.received, bytes);
    EXPECT_EQ(ui.busy, 0);
    EXPECT_FALSE(ui.barVisible);
}

// The flush after a failed send fails for the write error's reason, told once.
TEST_F(EngineTest, AFlushFailureAfterAWriteErrorIsNotToldAgain) {
    OpenReady();
    UseRom(3 * 1024);
    line.failWriteOnChunk = 2;
    line.failFlush = true;
    OnOK();
    EXPECT_EQ(ui.messages, Strings{kWriteError});
    // The discard still follows a failed flush.
    EXPECT_EQ(line.purges, 1);
}

TEST_F(EngineTest, AnEmptyImageIsNotSent) {
    OpenReady();
    UseRom(0);
    EXPECT_EQ(engine.CheckRequest(request), Refusal::kNone);
    EXPECT_FALSE(engine.Download(request));
    EXPECT_EQ(ui.messages, Strings{"The ROM image is empty!"});
    EXPECT_TRUE(line.chunks.empty());
    EXPECT_EQ(line.calls, Strings{});
    // The message comes between busy on and busy off, and nothing is called on the line.
    EXPECT_EQ(ui.events, (Strings{"busy:1", "msg:The ROM image is empty!", "busy:0"}));
}

TEST_F(EngineTest, AMissingBinaryIsAReadError) {
    OpenReady();
    request.binary = dir / "missing.bin";
    OnOK();
    // The builder's message, with the path and the system's text, comes first. The engine's
    // general one follows with an empty detail.
    EXPECT_EQ(ui.messages, (Strings{"The file could not be located.", "Error reading ROM!"}));
    EXPECT_EQ(ui.details, (Strings{request.binary + ": No such file or directory", ""}));
    EXPECT_TRUE(line.calls.empty());
}

TEST_F(EngineTest, TheBuildersOwnMessageComesFirst) {
    OpenReady();
    request.binary = dir.Write("odd.bin", PatternBytes(100));
    OnOK();
    // The builder refuses this 100-byte file with its own message, and the bar is never shown.
    EXPECT_EQ(ui.messages, (Strings{"Bad File size!", "Error reading ROM!"}));
    EXPECT_EQ(ui.busy, 0);
    EXPECT_EQ(ui.barShows, 0);
}

TEST_F(EngineTest, TheBuildersNotesGoToTheReceiverSetOnTheEngine) {
    test::RecordingNotes notes;
    request.options.notes = &notes;
    OpenReady();
    request.binary = dir.Write("game.bin", PatternBytes(8192));
    // The empty config draws one note naming that file. An 8192-byte .bin builds to 8249 bytes, as
    // the next test also shows.
    request.config = dir.Write("empty.cfg", std::vector<std::uint8_t>{});
    OnOK();
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(notes.notes.size(), 1u);
    EXPECT_EQ(notes.notes[0].file, request.config);
    EXPECT_EQ(line.received.size(), 8249u);
}

TEST_F(EngineTest, ABinaryIsBuiltAndSentAsTheBuilderMakesIt) {
    OpenReady();
    const auto binary = PatternBytes(8192);
    request.binary = dir.Write("game.bin", binary);
    OnOK();
    EXPECT_TRUE(ui.messages.empty());

    test::RecordingUi quiet;
    CRomBuilder builder(quiet);
    std::vector<std::uint8_t> expected(kImageCapacity);
    std::uint32_t length = 0;
    // A second builder, with no config and its own quiet ui, makes the bytes the engine must have
    // sent.
    ASSERT_EQ(builder.BuildImage(request.binary, "", expected.data(), kImageCapacity, &length), 1);
    expected.resize(length);
    EXPECT_EQ(length, 8249u);
    EXPECT_EQ(line.received, expected);
    // 8249 bytes are 8 full chunks and 57 bytes, so the range top is 9.
    EXPECT_EQ(ui.rangeHigh, 9);
}

// Only "mem.rom" exists for this opener: 3000 bytes of 0x0A in memory, sent as they are because
// the name ends in .rom. Any other path fails with ENOENT.
TEST_F(EngineTest, ImagesComeThroughTheInjectedFileOpener) {
    class OneFile : public FileOpener {
      public:
        std::unique_ptr<File> OpenRead(const std::string& path, int& err) const override {
            if (path != "mem.rom") {
                err = ENOENT;
                return nullptr;
            }
            return std::make_unique<MemoryFile>(std::string(3000, '\x0A'));
        }
    } files;
    engine.SetFileOpener(files);
    OpenReady();
    request.binary = "mem.rom";
    OnOK();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(line.received, std::vector<std::uint8_t>(3000, 0x0A));
}

TEST_F(EngineTest, AnAllocationFailureIsReported) {
    OpenReady();
    UseRom(10);
    engine.SetImageAllocator(
        [](std::size_t) -> std::unique_ptr<std::uint8_t[]> { throw std::bad_alloc(); });
    OnOK();
    EXPECT_EQ(ui.messages, Strings{"Error allocating memory form rom!"});
    EXPECT_EQ(ui.events, (Strings{"busy:1", "msg:Error allocating memory form rom!", "busy:0"}));
    EXPECT_TRUE(line.calls.empty());
}

TEST_F(EngineTest, TheImageBufferHasTheCartridgesCapacity) {
    OpenReady();
    UseRom(10);
    std::size_t asked = 0;
    engine.SetImageAllocator([&](std::size_t size) {
        asked = size;
        return std::make_unique<std::uint8_t[]>(size);
    });
    OnOK();
    // The buffer asked for has the full capacity of 132000, not the file's 10 bytes.
    EXPECT_EQ(asked, 132000u);
}

// One image built without a port and sent by two engines, each on its own
// line: both receive it whole, and only the send shows progress.
TEST_F(EngineTest, AnImageBuiltOnceIsSentByTwoEngines) {
    const auto bytes = UseRom(3000);
    ImageJob job;
    job.binary = request.binary;
    job.force = true;  // pattern bytes, no image the cartridge would take
    // Building alone touches neither the ui nor the line.
    PreparedImage prepared = PrepareImage(job, ui);
    ASSERT_TRUE(prepared.ok);
    const RomImage& image = prepared.image;
    EXPECT_EQ(image.length, 3000u);
    EXPECT_TRUE(ui.events.empty());
    EXPECT_TRUE(line.calls.empty());

    FakeLine otherLine;
    FakeOpener otherOpener(otherLine);
    RecordingUi otherUi;
    // A second engine on its own line and ui, sharing the same port map and fake clock.
    CLoaderEngine other(otherUi.Ui(), otherOpener, ports);
    other.SetClock(clock);
    DownloadRequest otherRequest = request;
    otherRequest.port = "COM2";
    // Opens COM1 for the first engine and clears what the open recorded, so ui.events below lists
    // the send alone.
    OpenReady();
    ASSERT_EQ(other.OpenCommPort(otherRequest), 1);

    // SendImage skips the refusals and the build and sends the prepared bytes.
    EXPECT_TRUE(engine.SendImage(request, image));
    EXPECT_TRUE(other.SendImage(otherRequest, image));
    EXPECT_EQ(line.received, bytes);
    EXPECT_EQ(otherLine.received, bytes);
    EXPECT_EQ(other.LastImageLength(), 3000u);
    // 3000 bytes make three steps, and no busy events are recorded, unlike Download.
    EXPECT_EQ(ui.events, (Strings{"range:0..3", "step:1", "pos:0", "bar:show"}));
}

TEST_F(EngineTest, DownloadWithoutAPortRefuses) {
    // Download refuses on its own, with the same message as CheckRequest.
    EXPECT_FALSE(engine.Download(request));
    EXPECT_EQ(ui.messages, Strings{"You must select a comm port to use!"});
}

// ---- cancellation ----

// A cancel ends the send wherever it arrives: the rest is discarded rather
// than flushed, "Download cancelled!" is the only message and the port stays
// ready.
struct CancelCase {
    const char* name;
    std::size_t chunks;  // of 1024 bytes
    void (*arrange)(FakeLine&, test::FakeClock&, CLoaderEngine&);
    // Chunks the line saw, the bar's last position and the byte count the engine reports.
    std::size_t chunksWritten;
    int barAt;
    std::uint32_t accepted;  // never less than what reached the line
};

class Cancel : public EngineTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Cancel, DiscardsWhatIsQueuedAndSaysSo) {
    OpenReady();
    UseRom(GetParam().chunks * 1024);
    // The cancel is made from inside the fake's callbacks, at the point each case names.
    GetParam().arrange(line, clock, engine);
    EXPECT_EQ(engine.CheckRequest(request), Refusal::kNone);
    EXPECT_FALSE(engine.Download(request));
    EXPECT_TRUE(engine.WasCancelled());
    EXPECT_EQ(line.chunks.size(), GetParam().chunksWritten);
    EXPECT_EQ(ui.pos, GetParam().barAt);
    EXPECT_EQ(engine.AcceptedBytes(), GetParam().accepted);
    // What the engine reports is exactly what the fake line kept.
    EXPECT_EQ(engine.AcceptedBytes(), line.received.size());
    EXPECT_EQ(ui.messages, Strings{"Download cancelled!"});
    EXPECT_EQ(ui.kinds, Strings{"information"});  // the user's own doing, no fault
    EXPECT_EQ(line.purges, 1);
    EXPECT_EQ(line.flushes, 0);
    EXPECT_EQ(ui.busy, 0);
    EXPECT_FALSE(ui.barVisible);
    EXPECT_TRUE(engine.PortReady());
}

INSTANTIATE_TEST_SUITE_P(
    Phases, Cancel,
    ::testing::Values(CancelCase{"DuringAWrite", 5,
                                 [](FakeLine& l, test::FakeClock&, CLoaderEngine& e) {
                                     // The cancel comes while chunk 2 is written. That chunk's
                                     // bytes count, 2048 in all, but the bar stays at 1 and no
                                     // chunk follows.
                                     l.onWrite = [&e](int chunk) {
                                         if (chunk == 2) e.RequestCancel();
                                     };
                                 },
                                 2, 1, 2048},
                      CancelCase{"DuringTheLastChunk", 2,
                                 [](FakeLine& l, test::FakeClock&, CLoaderEngine& e) {
                                     // The cancel still wins when no chunk is left to send.
                                     l.onWrite = [&e](int chunk) {
                                         if (chunk == 2) e.RequestCancel();
                                     };
                                 },
                                 2, 1, 2048},
                      // 57600 baud: the line time of the first 1024 bytes is 177.8 ms.
                      CancelCase{"WhileWaitingForTheLine", 5,
                                 [](FakeLine&, test::FakeClock& c, CLoaderEngine& e) {
                                     // After 100 ms of the first chunk's 177.8 ms wait the cancel
                                     // arrives. One chunk is written, and the bar never moves.
                                     c.onSleep = [&e](std::chrono::microseconds elapsed) {
                                         if (elapsed > std::chrono::milliseconds(100))
                                             e.RequestCancel();
                                     };
                                 },
                                 1, 0, 1024},
                      CancelCase{"BeforeTheFirstByte", 3,
                                 [](FakeLine&, test::FakeClock&, CLoaderEngine& e) {
                                     // As from a signal while the image is built.
                                     e.SetImageAllocator([&e](std::size_t n) {
                                         // A cancel made after the download began but before any
                                         // byte: nothing is written, and the discard still runs
                                         // once.
                                         e.RequestCancel();
                                         return std::make_unique<std::uint8_t[]>(n);
                                     });
                                 },
                                 0, 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(EngineTest, AnEarlierCancelIsForgottenByTheNextDownload) {
    OpenReady();
    const auto bytes = UseRom(3 * 1024);
    // A cancel made before Download starts does not stop it, unlike one made during the build.
    engine.RequestCancel();
    EXPECT_EQ(engine.CheckRequest(request), Refusal::kNone);
    EXPECT_TRUE(engine.Download(request));
    EXPECT_EQ(line.received, bytes);
    EXPECT_FALSE(engine.WasCancelled());
}

TEST_F(EngineTest, ANextDownloadStartsAgainFromTheFirstByte) {
    OpenReady();
    const auto bytes = UseRom(3 * 1024);
    line.failWriteOnChunk = 2;
    OnOK();
    // Zero turns the failure off; the records of the first try are cleared so only the second send
    // is checked.
    line.failWriteOnChunk = 0;
    line.received.clear();
    line.chunks.clear();
    ui.messages.clear();
    OnOK();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(line.received, bytes);
}

}  // namespace
}  // namespace kw
