// CLoaderEngine against a fake port: the port set-up and the download step by step, every
// message in its order and count, and the state left behind.

#include "serial/loader_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <new>

#include "image/rom_builder.h"
#include "serial/port_map.h"
#include "tests/image/test_support.h"
#include "tests/serial/fake_comm_port.h"
#include "tests/serial/pattern_bytes.h"
#include "tests/serial/test_ui.h"
#include "tests/support/temp_dir.h"

namespace kw {
namespace {

using test::FakeLine;
using test::FakeOpener;
using test::PatternBytes;
using test::RecordingUi;
using test::TempDir;
using Strings = std::vector<std::string>;

constexpr const char* kWriteError = "Error writing to comm port!";

class EngineTest : public ::testing::Test {
  protected:
    EngineTest()
        : opener(line),
          ports(PortMap::Explicit({{"COM1", "/dev/fake1"}, {"COM2", "/dev/fake2"}})),
          engine(ui.Ui(), opener, ports) {
        engine.SetClock(clock);
        engine.m_strPort = "COM1";
        engine.m_strBaud = "57600";
    }

    // Opens COM1 and forgets what that recorded.
    void OpenReady() {
        engine.m_bPortReady = engine.OpenCommPort();
        ASSERT_EQ(engine.m_bPortReady, 1);
        line.calls.clear();
        ui.events.clear();
        ui.messages.clear();
        ui.updates = 0;
    }

    // A .rom image of exactly `size` bytes, named in m_strBinary.
    std::vector<std::uint8_t> UseRom(std::size_t size) {
        auto bytes = PatternBytes(size);
        engine.m_strBinary = dir.Write("image.rom", bytes);
        return bytes;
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
    CLoaderEngine engine;
};

// ---- OpenCommPort ----

TEST_F(EngineTest, OpenConfiguresEightNOneKeepingTheRest) {
    const DCB own = line.state;
    EXPECT_EQ(engine.OpenCommPort(), 1);
    EXPECT_EQ(ui.updates, 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(line.openedDevice, "/dev/fake1");
    EXPECT_EQ(line.calls, (Strings{"Open /dev/fake1", "GetCommState", "SetCommState 57600",
                                   "GetCommMask", "SetCommMask 196", "SetupComm 2048 1024"}));
    EXPECT_EQ(engine.m_dcbSaved.BaudRate, own.BaudRate);
    EXPECT_EQ(engine.m_dcbSaved.native, own.native);
    EXPECT_EQ(engine.m_dcb.BaudRate, 57600u);
    EXPECT_EQ(engine.m_dcb.ByteSize, 8);
    EXPECT_EQ(engine.m_dcb.Parity, NOPARITY);
    EXPECT_EQ(engine.m_dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(engine.m_dcb.fBinary, 1);
    EXPECT_EQ(engine.m_dcb.native, own.native);  // everything else as found
    EXPECT_EQ(engine.m_dwSavedMask, 0x0001u);
    EXPECT_EQ(line.mask, 196u);
    EXPECT_TRUE(engine.m_hComm);
    // OpenCommPort does not set m_bPortReady itself.
    EXPECT_EQ(engine.m_bPortReady, 0);
}

struct OpenStepCase {
    const char* name;
    void (*arrange)(FakeLine&);
    const char* message;
};

class OpenStepFailure : public EngineTest, public ::testing::WithParamInterface<OpenStepCase> {};

TEST_P(OpenStepFailure, ShowsItsMessageAndHoldsNoPort) {
    GetParam().arrange(line);
    EXPECT_EQ(engine.OpenCommPort(), 0);
    if (GetParam().message[0] == '\0') {
        EXPECT_TRUE(ui.messages.empty());
    } else {
        EXPECT_EQ(ui.messages, Strings{GetParam().message});
    }
    EXPECT_FALSE(engine.m_hComm);
    EXPECT_FALSE(line.open);
    EXPECT_EQ(line.opens, line.closes);
}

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

TEST_F(EngineTest, AHeldPortFailsSilentlyAndTellsWhy) {
    line.refuseOpen = true;
    EXPECT_EQ(engine.OpenCommPort(), 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(engine.LastOpenFailure().osError, EBUSY);
    EXPECT_EQ(engine.LastOpenFailure().holderPid, 4242);
    EXPECT_EQ(engine.LastOpenFailure().device, "/dev/fake1");
}

TEST_F(EngineTest, AComNameWithoutDeviceFailsSilently) {
    engine.m_strPort = "COM7";
    EXPECT_EQ(engine.OpenCommPort(), 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(line.calls.empty());
    EXPECT_EQ(engine.LastOpenFailure().osError, ENODEV);
    EXPECT_TRUE(engine.LastOpenFailure().device.empty());
}

TEST_F(EngineTest, ADevicePathIsOpenedAsGiven) {
    engine.m_strPort = "/dev/pts/9";
    EXPECT_EQ(engine.OpenCommPort(), 1);
    EXPECT_EQ(line.openedDevice, "/dev/pts/9");
}

TEST_F(EngineTest, ARefusedRateNamesTheNumber) {
    engine.m_strBaud = "14400";
    line.refuseRate = 14400;
    EXPECT_EQ(engine.OpenCommPort(), 0);
    EXPECT_EQ(ui.messages, Strings{"Unable to set comm port to 14400/8N1!"});
    EXPECT_FALSE(line.open);
    // Picking another rate tries again.
    engine.m_strBaud = "9600";
    engine.OnCommSettingChange();
    EXPECT_EQ(engine.m_bPortReady, 1);
    EXPECT_EQ(line.state.BaudRate, 9600u);
}

struct RateCase {
    const char* text;
    int rate;
};

class RateParse : public ::testing::TestWithParam<RateCase> {};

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
    engine.m_strBaud = "-5";
    line.refuseRate = static_cast<std::uint32_t>(-5);
    EXPECT_EQ(engine.OpenCommPort(), 0);
    EXPECT_EQ(ui.messages, Strings{"Unable to set comm port to -5/8N1!"});
}

// ---- RestoreCommPort and OnCommSettingChange ----

TEST_F(EngineTest, RestorePutsMaskAndSettingsBackAndCloses) {
    const DCB own = line.state;
    OpenReady();
    engine.RestoreCommPort();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(line.calls, (Strings{"SetCommMask 1", "SetCommState 9600", "Close"}));
    EXPECT_EQ(line.mask, 0x0001u);
    EXPECT_EQ(line.state.BaudRate, own.BaudRate);
    EXPECT_EQ(line.state.ByteSize, own.ByteSize);
    EXPECT_EQ(line.state.Parity, own.Parity);
    EXPECT_EQ(line.state.StopBits, own.StopBits);
    EXPECT_EQ(line.state.fBinary, own.fBinary);
    EXPECT_EQ(line.state.native, own.native);
    EXPECT_FALSE(engine.m_hComm);
    EXPECT_EQ(engine.m_bPortReady, 0);
}

TEST_F(EngineTest, RestoreMaskFailureKeepsThePortAndState) {
    OpenReady();
    line.failSetCommMaskCall = 2;
    engine.RestoreCommPort();
    EXPECT_EQ(ui.messages, Strings{"Unable to reset comm port event mask!"});
    EXPECT_TRUE(engine.m_hComm);
    EXPECT_EQ(engine.m_bPortReady, 1);
    EXPECT_TRUE(line.open);
    EXPECT_EQ(line.mask, 196u);
    EXPECT_EQ(line.state.BaudRate, 57600u);
}

TEST_F(EngineTest, RestoreSettingsFailureLeavesTheSavedMask) {
    OpenReady();
    line.failSetCommStateCall = 2;
    engine.RestoreCommPort();
    EXPECT_EQ(ui.messages, Strings{"Unable to reset comm port settings!"});
    EXPECT_TRUE(engine.m_hComm);
    EXPECT_EQ(engine.m_bPortReady, 1);
    EXPECT_EQ(line.mask, 0x0001u);
    EXPECT_EQ(line.state.BaudRate, 57600u);
}

TEST_F(EngineTest, SettingChangeReopensTheSamePortAtTheNewRate) {
    OpenReady();
    engine.m_strBaud = "9600";
    engine.OnCommSettingChange();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(line.calls, (Strings{"SetCommMask 1", "SetCommState 9600", "Close", "Open /dev/fake1",
                                   "GetCommState", "SetCommState 9600", "GetCommMask",
                                   "SetCommMask 196", "SetupComm 2048 1024"}));
    EXPECT_EQ(ui.updates, 2);  // the handler's own pull and OpenCommPort's
    EXPECT_EQ(engine.m_bPortReady, 1);
    // The port's own settings were read again after the restore.
    EXPECT_EQ(engine.m_dcbSaved.BaudRate, 9600u);
    EXPECT_EQ(engine.m_dcbSaved.ByteSize, 7);
}

TEST_F(EngineTest, SettingChangeClosesTheOldPortEvenWhenItsRestoreFails) {
    OpenReady();
    line.failSetCommStateCall = 2;
    engine.m_strPort = "COM2";
    engine.OnCommSettingChange();
    EXPECT_EQ(ui.messages, Strings{"Unable to reset comm port settings!"});
    EXPECT_EQ(line.closes, 1);
    EXPECT_EQ(line.openedDevice, "/dev/fake2");
    EXPECT_EQ(engine.m_bPortReady, 1);
}

TEST_F(EngineTest, SettingChangeFromNoPortOnlyOpens) {
    engine.OnCommSettingChange();
    EXPECT_EQ(line.calls.front(), "Open /dev/fake1");
    EXPECT_EQ(engine.m_bPortReady, 1);
}

TEST_F(EngineTest, SettingChangeToAHeldPortLeavesNoPort) {
    OpenReady();
    line.refuseOpen = true;
    engine.OnCommSettingChange();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(engine.m_bPortReady, 0);
    EXPECT_FALSE(engine.m_hComm);
}

TEST(EngineLifetime, DestructorRestoresAndClosesAHeldPort) {
    FakeLine line;
    FakeOpener opener(line);
    const PortMap ports = PortMap::Explicit({{"COM1", "/dev/fake1"}});
    RecordingUi ui;
    {
        CLoaderEngine engine(ui.Ui(), opener, ports);
        engine.m_strPort = "COM1";
        engine.m_strBaud = "57600";
        engine.m_bPortReady = engine.OpenCommPort();
        line.calls.clear();
    }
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
        engine.m_strPort = "COM1";
        engine.m_strBaud = "57600";
        engine.m_bPortReady = engine.OpenCommPort();
        line.failSetCommMaskCall = 2;
    }
    EXPECT_EQ(ui.messages, Strings{"Unable to reset comm port event mask!"});
    EXPECT_FALSE(line.open);
}

// ---- the refusals of OnOK ----

TEST_F(EngineTest, NoPortReadyIsRefusedFirstAndAlone) {
    engine.m_strBinary.clear();
    engine.OnOK();
    EXPECT_EQ(ui.messages, Strings{"You must select a comm port to use!"});
    EXPECT_EQ(ui.updates, 0);
    EXPECT_EQ(ui.focus, 0);
    EXPECT_EQ(ui.busy, 0);
}

struct NameCase {
    const char* name;
    bool accepted;
};

class BinaryName : public EngineTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(BinaryName, IsAcceptedOrRefused) {
    OpenReady();
    engine.m_strBinary = GetParam().name;
    EXPECT_EQ(engine.CheckRequest(), GetParam().accepted);
    if (GetParam().accepted) {
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(ui.focus, 0);
    } else {
        EXPECT_EQ(ui.messages, Strings{"You must specify a binary to download!"});
        EXPECT_EQ(ui.focus, 1);
    }
    EXPECT_EQ(ui.updates, 1);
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

TEST_F(EngineTest, AnEmptyRateIsRefusedAfterTheName) {
    OpenReady();
    engine.m_strBinary = "game.bin";
    engine.m_strBaud.clear();
    engine.OnOK();
    EXPECT_EQ(ui.messages, Strings{"Invalid baud rate!"});
    EXPECT_EQ(ui.busy, 0);
    EXPECT_TRUE(line.chunks.empty());
}

TEST_F(EngineTest, TheNameIsTestedBeforeTheRate) {
    OpenReady();
    engine.m_strBinary = "game.txt";
    engine.m_strBaud.clear();
    engine.OnOK();
    EXPECT_EQ(ui.messages, Strings{"You must specify a binary to download!"});
}

TEST_F(EngineTest, TheControlsArePulledBeforeTheTests) {
    OpenReady();
    UseRom(10);
    const std::string chosen = engine.m_strBinary;
    engine.m_strBinary.clear();
    ui.onUpdate = [&] { engine.m_strBinary = chosen; };
    engine.OnOK();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(line.received.size(), 10u);
}

// ---- the send ----

struct ChunkCase {
    std::size_t length;
    int blocks;
    std::vector<std::uint32_t> chunks;
};

std::vector<std::uint32_t> Chunks(std::size_t full, std::uint32_t last) {
    std::vector<std::uint32_t> c(full, 1024);
    if (last) c.push_back(last);
    return c;
}

class Chunking : public EngineTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(Chunking, SendsEveryByteInChunksWithTheBar) {
    OpenReady();
    const auto bytes = UseRom(GetParam().length);
    EXPECT_TRUE(engine.CheckRequest());
    EXPECT_TRUE(engine.Download());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(line.chunks, GetParam().chunks);
    EXPECT_EQ(line.received, bytes);
    EXPECT_EQ(ui.rangeLow, 0);
    EXPECT_EQ(ui.rangeHigh, GetParam().blocks);
    EXPECT_EQ(ui.pos, GetParam().blocks);  // the top of the range
    EXPECT_EQ(engine.LastImageLength(), GetParam().length);
    EXPECT_EQ(ui.events,
              (Strings{"update", "busy:1", "range:0.." + std::to_string(GetParam().blocks),
                       "step:1", "pos:0", "bar:show", "busy:0", "bar:hide"}));
    EXPECT_FALSE(ui.barVisible);
    EXPECT_EQ(line.flushes, 1);
    EXPECT_EQ(line.purges, 0);  // a pseudo-terminal may still be passing on the last bytes
    for (auto word : line.eventWordOnEntry) EXPECT_EQ(word, 0u);
    EXPECT_EQ(engine.m_bPortReady, 1);
    EXPECT_TRUE(line.open);
}

INSTANTIATE_TEST_SUITE_P(Lengths, Chunking,
                         ::testing::Values(ChunkCase{1, 1, Chunks(0, 1)},
                                           ChunkCase{1024, 1, Chunks(1, 0)},
                                           ChunkCase{1025, 2, Chunks(1, 1)},
                                           ChunkCase{5 * 1024, 5, Chunks(5, 0)},
                                           ChunkCase{132000, 129, Chunks(128, 928)}));

TEST_F(EngineTest, EachWriteIsFollowedByItsWait) {
    OpenReady();
    UseRom(2048 + 5);
    engine.OnOK();
    EXPECT_EQ(line.calls,
              (Strings{"WriteFile 1024", "WaitCommEvent", "WriteFile 1024", "WaitCommEvent",
                       "WriteFile 5", "WaitCommEvent", "FlushFileBuffers"}));
}

TEST_F(EngineTest, EveryChunkMayStallForThreeLineTimesPlusTwoSeconds) {
    OpenReady();
    UseRom(3000);
    engine.OnOK();
    // 1024 bytes at 57600: 10240 bits, 177.8 ms; three of them 533.3 ms.
    const auto expected = std::chrono::microseconds(533333) + std::chrono::seconds(2);
    EXPECT_EQ(engine.StallLimit(1024), expected);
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
    engine.m_strBaud = GetParam().rate;
    OpenReady();
    UseRom(GetParam().length);
    const std::uint32_t rate = static_cast<std::uint32_t>(std::atoi(GetParam().rate));
    std::vector<std::chrono::microseconds> stepTimes;
    ui.onStepIt = [&](int) { stepTimes.push_back(clock.Elapsed()); };

    EXPECT_TRUE(engine.CheckRequest());
    EXPECT_TRUE(engine.Download());

    ASSERT_EQ(stepTimes.size(), line.chunks.size());
    std::uint64_t sent = 0;
    for (std::size_t i = 0; i < stepTimes.size(); ++i) {
        sent += line.chunks[i];
        EXPECT_GE(stepTimes[i], LineTime(sent, rate)) << "chunk " << i + 1;
    }
    // ...and not much longer: the floor, not a delay of its own.
    EXPECT_LT(clock.Elapsed(), LineTime(GetParam().length, rate) + std::chrono::milliseconds(60));
}

INSTANTIATE_TEST_SUITE_P(Rates, Pacing,
                         ::testing::Values(PaceCase{"2400", 65536}, PaceCase{"9600", 132000},
                                           PaceCase{"57600", 132000}, PaceCase{"57600", 1}),
                         [](const auto& p) {
                             return std::string(p.param.rate) + "Baud" +
                                    std::to_string(p.param.length) + "Bytes";
                         });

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
    EXPECT_TRUE(engine.CheckRequest());
    EXPECT_FALSE(engine.Download());
    EXPECT_EQ(ui.messages, Strings(GetParam().writeErrors, kWriteError));
    EXPECT_EQ(ui.pos, GetParam().barAt);
    EXPECT_EQ(line.chunks.size(), static_cast<std::size_t>(GetParam().barAt));
    EXPECT_EQ(line.received.size(), GetParam().bytesAccepted);
    EXPECT_EQ(line.flushes, 1);
    EXPECT_EQ(line.purges, 1);
    EXPECT_EQ(line.calls.back(), "PurgeComm");  // after the flush
    EXPECT_EQ(ui.busy, 0);
    EXPECT_FALSE(ui.barVisible);
    EXPECT_EQ(ui.events.back(), "bar:hide");
    EXPECT_EQ(engine.m_bPortReady, 1);
    EXPECT_TRUE(line.open);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SendFailure,
    ::testing::Values(SendFailureCase{"WriteFailsOnChunk3Of5", 5,
                                      [](FakeLine& l) { l.failWriteOnChunk = 3; }, 3, 2, 2048},
                      SendFailureCase{"WriteFailsAndBreakOnChunk3Of5", 5,
                                      [](FakeLine& l) {
                                          l.failWriteOnChunk = 3;
                                          l.breakOnChunk = 3;
                                      },
                                      3, 3, 2048},
                      SendFailureCase{"ShortWriteOnChunk2", 3,
                                      [](FakeLine& l) { l.shortWriteOnChunk = 2; }, 2, 1, 2047},
                      SendFailureCase{"BreakOnChunk1", 2, [](FakeLine& l) { l.breakOnChunk = 1; },
                                      1, 1, 1024},
                      SendFailureCase{"LineErrorOnLastChunk", 2,
                                      [](FakeLine& l) { l.lineErrorOnChunk = 2; }, 2, 1, 2048},
                      SendFailureCase{"WaitTimesOutOnChunk2", 4,
                                      [](FakeLine& l) { l.waitFailOnChunk = 2; }, 2, 1, 2048},
                      SendFailureCase{"WriteAndWaitFailOnChunk1", 2,
                                      [](FakeLine& l) {
                                          l.failWriteOnChunk = 1;
                                          l.waitFailOnChunk = 1;
                                      },
                                      1, 2, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(EngineTest, AWriteErrorCarriesItsCause) {
    OpenReady();
    UseRom(2048);
    line.failWriteOnChunk = 1;
    engine.OnOK();
    ASSERT_EQ(ui.details.size(), 2u);
    EXPECT_EQ(ui.details[0], DescribePortError(ETIMEDOUT));
    EXPECT_EQ(ui.details[1], "The port accepted 0 of 1024 bytes.");
}

TEST_F(EngineTest, AFlushFailureIsReportedAfterAGoodSend) {
    OpenReady();
    const auto bytes = UseRom(1500);
    line.failFlush = true;
    EXPECT_TRUE(engine.CheckRequest());
    EXPECT_FALSE(engine.Download());
    EXPECT_EQ(ui.messages, Strings{"Unable to flush comm port transmit buffers!"});
    EXPECT_EQ(line.received, bytes);
    EXPECT_EQ(ui.busy, 0);
    EXPECT_FALSE(ui.barVisible);
}

TEST_F(EngineTest, AFlushFailureFollowsTheWriteErrors) {
    OpenReady();
    UseRom(3 * 1024);
    line.failWriteOnChunk = 2;
    line.failFlush = true;
    engine.OnOK();
    EXPECT_EQ(ui.messages,
              (Strings{kWriteError, kWriteError, "Unable to flush comm port transmit buffers!"}));
}

TEST_F(EngineTest, AnEmptyImageIsNotSent) {
    OpenReady();
    UseRom(0);
    EXPECT_TRUE(engine.CheckRequest());
    EXPECT_FALSE(engine.Download());
    EXPECT_EQ(ui.messages, Strings{"The ROM image is empty!"});
    EXPECT_TRUE(line.chunks.empty());
    EXPECT_EQ(line.calls, Strings{});
    EXPECT_EQ(ui.events, (Strings{"update", "busy:1", "msg:The ROM image is empty!", "busy:0"}));
}

TEST_F(EngineTest, AMissingBinaryIsAReadError) {
    OpenReady();
    engine.m_strBinary = dir / "missing.bin";
    engine.OnOK();
    EXPECT_EQ(ui.messages, Strings{"Error reading ROM!"});
    EXPECT_EQ(ui.details, Strings{engine.m_strBinary + ": No such file or directory"});
    EXPECT_EQ(ui.events, (Strings{"update", "busy:1", "msg:Error reading ROM!", "busy:0"}));
    EXPECT_TRUE(line.calls.empty());
}

TEST_F(EngineTest, TheBuildersOwnMessageComesFirst) {
    OpenReady();
    engine.m_strBinary = dir.Write("odd.bin", PatternBytes(100));
    engine.OnOK();
    EXPECT_EQ(ui.messages, (Strings{"Bad File size!", "Error reading ROM!"}));
    EXPECT_EQ(ui.busy, 0);
    EXPECT_EQ(ui.barShows, 0);
}

TEST_F(EngineTest, TheBuildersNotesGoToTheReceiverSetOnTheEngine) {
    test::RecordingNotes notes;
    engine.SetBuildNotes(&notes);
    OpenReady();
    engine.m_strBinary = dir.Write("game.bin", PatternBytes(8192));
    engine.m_strConfig = dir.Write("empty.cfg", std::vector<std::uint8_t>{});
    engine.OnOK();
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(notes.notes.size(), 1u);
    EXPECT_EQ(notes.notes[0].file, engine.m_strConfig);
    EXPECT_EQ(line.received.size(), 8249u);
}

TEST_F(EngineTest, ABinaryIsBuiltAndSentAsTheBuilderMakesIt) {
    OpenReady();
    const auto binary = PatternBytes(8192);
    engine.m_strBinary = dir.Write("game.bin", binary);
    engine.OnOK();
    EXPECT_TRUE(ui.messages.empty());

    test::RecordingUi quiet;
    CRomBuilder builder(quiet);
    std::vector<std::uint8_t> expected(kImageCapacity);
    std::uint32_t length = 0;
    ASSERT_EQ(builder.BuildImage(engine.m_strBinary, "", expected.data(), kImageCapacity, &length),
              1);
    expected.resize(length);
    EXPECT_EQ(length, 8249u);
    EXPECT_EQ(line.received, expected);
    EXPECT_EQ(ui.rangeHigh, 9);
}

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
    engine.m_strBinary = "mem.rom";
    engine.OnOK();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(line.received, std::vector<std::uint8_t>(3000, 0x0A));
}

TEST_F(EngineTest, AnAllocationFailureIsReported) {
    OpenReady();
    UseRom(10);
    engine.SetImageAllocator(
        [](std::size_t) -> std::unique_ptr<std::uint8_t[]> { throw std::bad_alloc(); });
    engine.OnOK();
    EXPECT_EQ(ui.messages, Strings{"Error allocating memory form rom!"});
    EXPECT_EQ(ui.events,
              (Strings{"update", "busy:1", "msg:Error allocating memory form rom!", "busy:0"}));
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
    engine.OnOK();
    EXPECT_EQ(asked, 132000u);
}

// One image built without a port and sent by two engines, each on its own
// line: both receive it whole, and only the send shows progress.
TEST_F(EngineTest, AnImageBuiltOnceIsSentByTwoEngines) {
    const auto bytes = UseRom(3000);
    RomImage image;
    ASSERT_TRUE(engine.BuildImage(image));
    EXPECT_EQ(image.length, 3000u);
    EXPECT_TRUE(ui.events.empty());
    EXPECT_TRUE(line.calls.empty());

    FakeLine otherLine;
    FakeOpener otherOpener(otherLine);
    RecordingUi otherUi;
    CLoaderEngine other(otherUi.Ui(), otherOpener, ports);
    other.SetClock(clock);
    other.m_strPort = "COM2";
    other.m_strBaud = "57600";
    OpenReady();
    ASSERT_EQ(other.OpenCommPort(), 1);

    EXPECT_TRUE(engine.SendImage(image.bytes.get(), image.length));
    EXPECT_TRUE(other.SendImage(image.bytes.get(), image.length));
    EXPECT_EQ(line.received, bytes);
    EXPECT_EQ(otherLine.received, bytes);
    EXPECT_EQ(other.LastImageLength(), 3000u);
    EXPECT_EQ(ui.events, (Strings{"range:0..3", "step:1", "pos:0", "bar:show"}));
}

// The builder's refusals come out of BuildImage alone, with nothing sent.
TEST_F(EngineTest, ABuildThatFailsLeavesNoImage) {
    engine.m_strBinary = dir.Write("odd.bin", PatternBytes(100));
    RomImage image;
    EXPECT_FALSE(engine.BuildImage(image));
    EXPECT_FALSE(image.bytes);
    EXPECT_EQ(ui.messages, (Strings{"Bad File size!", "Error reading ROM!"}));
    UseRom(0);
    EXPECT_FALSE(engine.BuildImage(image));
    EXPECT_EQ(ui.messages.back(), "The ROM image is empty!");
    EXPECT_TRUE(line.calls.empty());
}

TEST_F(EngineTest, DownloadWithoutAPortRefuses) {
    EXPECT_FALSE(engine.Download());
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
    std::size_t chunksWritten;
    int barAt;
};

class Cancel : public EngineTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Cancel, DiscardsWhatIsQueuedAndSaysSo) {
    OpenReady();
    UseRom(GetParam().chunks * 1024);
    GetParam().arrange(line, clock, engine);
    EXPECT_TRUE(engine.CheckRequest());
    EXPECT_FALSE(engine.Download());
    EXPECT_TRUE(engine.WasCancelled());
    EXPECT_EQ(line.chunks.size(), GetParam().chunksWritten);
    EXPECT_EQ(ui.pos, GetParam().barAt);
    EXPECT_EQ(ui.messages, Strings{"Download cancelled!"});
    EXPECT_EQ(line.purges, 1);
    EXPECT_EQ(line.flushes, 0);
    EXPECT_EQ(ui.busy, 0);
    EXPECT_FALSE(ui.barVisible);
    EXPECT_EQ(engine.m_bPortReady, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, Cancel,
    ::testing::Values(CancelCase{"DuringAWrite", 5,
                                 [](FakeLine& l, test::FakeClock&, CLoaderEngine& e) {
                                     l.onWrite = [&e](int chunk) {
                                         if (chunk == 2) e.RequestCancel();
                                     };
                                 },
                                 2, 1},
                      CancelCase{"DuringTheLastChunk", 2,
                                 [](FakeLine& l, test::FakeClock&, CLoaderEngine& e) {
                                     l.onWrite = [&e](int chunk) {
                                         if (chunk == 2) e.RequestCancel();
                                     };
                                 },
                                 2, 1},
                      // 57600 baud: the line time of the first 1024 bytes is 177.8 ms.
                      CancelCase{"WhileWaitingForTheLine", 5,
                                 [](FakeLine&, test::FakeClock& c, CLoaderEngine& e) {
                                     c.onSleep = [&e](std::chrono::microseconds elapsed) {
                                         if (elapsed > std::chrono::milliseconds(100))
                                             e.RequestCancel();
                                     };
                                 },
                                 1, 0},
                      CancelCase{"BeforeTheFirstByte", 3,
                                 [](FakeLine&, test::FakeClock&, CLoaderEngine& e) {
                                     // As from a signal while the image is built.
                                     e.SetImageAllocator([&e](std::size_t n) {
                                         e.RequestCancel();
                                         return std::make_unique<std::uint8_t[]>(n);
                                     });
                                 },
                                 0, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(EngineTest, AnEarlierCancelIsForgottenByTheNextDownload) {
    OpenReady();
    const auto bytes = UseRom(3 * 1024);
    engine.RequestCancel();
    EXPECT_TRUE(engine.CheckRequest());
    EXPECT_TRUE(engine.Download());
    EXPECT_EQ(line.received, bytes);
    EXPECT_FALSE(engine.WasCancelled());
}

TEST_F(EngineTest, ANextDownloadStartsAgainFromTheFirstByte) {
    OpenReady();
    const auto bytes = UseRom(3 * 1024);
    line.failWriteOnChunk = 2;
    engine.OnOK();
    line.failWriteOnChunk = 0;
    line.received.clear();
    line.chunks.clear();
    ui.messages.clear();
    engine.OnOK();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(line.received, bytes);
}

}  // namespace
}  // namespace kw
