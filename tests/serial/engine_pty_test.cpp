// CLoaderEngine with the real POSIX backend over pseudo-terminals: what
// arrives, the bounds, the hang-up, the held port, and the port's settings
// after every path.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "image/rom_builder.h"
#include "serial/loader_engine.h"
#include "serial/port_map.h"
#include "serial/posix/posix_comm_port.h"
#include "serial/posix/termios_codec.h"
#include "tests/support/fake_comm_port.h"
#include "tests/support/pattern_bytes.h"
#include "tests/support/recording_ui.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_dir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;
using test::SameSettings;

constexpr const char* kWriteError = "Error writing to comm port!";

// The rate the line `fd` is set to, read back as the port layer reads it.
std::uint32_t LineRate(int fd) {
    const posix::RecordCodec* codec = posix::Termios2Codec();
    if (!codec) codec = &posix::TermiosCodec();
    std::vector<std::uint8_t> record(codec->Size());
    if (codec->Get(posix::RealSysCalls(), fd, record.data()) != 0) return 0;
    return codec->Decode(record.data()).rate;
}

class EnginePty : public ::testing::Test {
  protected:
    void SetUp() override {
        before = pty.Settings();
        posix::PortOptions options;
        options.lockDirs = {locks.Path().string()};
        opener = posix::MakePosixPortOpener(options);
        ports = std::make_unique<PortMap>(PortMap::Explicit({{"COM1", pty.Path()}}));
        engine = std::make_unique<CLoaderEngine>(ui.Ui(), *opener, *ports);
        // The send's pace is the subject of the engine's own tests and of the
        // command line's paced downloads; here the port takes what it can.
        engine->SetClock(clock);
        request.port = "COM1";
        request.rate = "57600";
    }

    void OpenReady() {
        ASSERT_EQ(engine->OpenCommPort(request), 1)
            << "errno " << engine->LastOpenFailure().osError;
    }

    std::vector<std::uint8_t> UseRom(std::size_t size) {
        auto bytes = test::PatternBytes(size);
        request.binary = files.Write("image.rom", bytes);
        return bytes;
    }

    // The download command as a front end runs it: the refusals, then the
    // build and send.
    void OnOK() {
        if (engine->CheckRequest(request) == Refusal::kNone) engine->Download(request);
    }

    test::PseudoTerminal pty;
    struct termios before;
    test::TempDir locks;
    test::TempDir files;
    std::unique_ptr<CommPortOpener> opener;
    std::unique_ptr<PortMap> ports;
    test::RecordingUi ui;
    test::FakeClock clock;
    std::unique_ptr<CLoaderEngine> engine;
    DownloadRequest request;
};

TEST_F(EnginePty, TheLargestImageArrivesExactlyAndTheSettingsComeBack) {
    OpenReady();
    pty.StartReading();
    const auto bytes = UseRom(132000);
    OnOK();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(pty.Received(bytes.size()), bytes);
    EXPECT_EQ(ui.rangeHigh, 129);
    EXPECT_EQ(ui.stepIts, 129);
    engine->RestoreCommPort();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(SameSettings(pty.Settings(), before));
    EXPECT_TRUE(fs::is_empty(locks.Path()));
}

TEST_F(EnginePty, ABuiltImageArrivesAsTheBuilderMadeIt) {
    OpenReady();
    pty.StartReading();
    request.binary = files.Write("game.bin", test::PatternBytes(32768));
    OnOK();
    EXPECT_TRUE(ui.messages.empty());
    test::RecordingUi quiet;
    CRomBuilder builder(quiet);
    std::vector<std::uint8_t> expected(kImageCapacity);
    std::uint32_t length = 0;
    ASSERT_EQ(builder.BuildImage(request.binary, "", expected.data(), kImageCapacity, &length), 1);
    expected.resize(length);
    EXPECT_EQ(pty.Received(length), expected);
}

TEST_F(EnginePty, EveryRateOfTheListDownloads) {
    pty.StartReading();
    const auto bytes = UseRom(3000);
    std::size_t total = 0;
    for (const char* rate : {"2400", "4800", "9600", "14400", "19200", "38400", "57600"}) {
        request.rate = rate;
        engine->OnCommSettingChange(request);
        ASSERT_TRUE(engine->PortReady()) << rate;
        EXPECT_EQ(LineRate(pty.SlaveFd()), static_cast<std::uint32_t>(std::stoi(rate)));
        EXPECT_EQ(engine->CheckRequest(request), Refusal::kNone);
        EXPECT_TRUE(engine->Download(request)) << rate;
        total += bytes.size();
    }
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(pty.Received(total).size(), total);
    engine->RestoreCommPort();
    EXPECT_TRUE(SameSettings(pty.Settings(), before));
}

TEST_F(EnginePty, AStalledDeviceFailsWithinTheBoundAndDoesNotHang) {
    request.options.stallGrace = std::chrono::milliseconds(100);
    OpenReady();
    pty.StartReading(2000);  // then stops reading, line kept open
    UseRom(132000);
    const auto start = Clock::now();
    EXPECT_EQ(engine->CheckRequest(request), Refusal::kNone);
    EXPECT_FALSE(engine->Download(request));
    const auto took = Clock::now() - start;
    // The write that timed out, once, with its cause.
    EXPECT_EQ(ui.messages, Strings{kWriteError});
    EXPECT_EQ(ui.details, Strings{DescribePortError(ETIMEDOUT)});
    // The send keeps to the line's pace until the pseudo-terminal's buffer is
    // full; from the last byte it took, three line times of 1024 bytes at
    // 57600 (533 ms) plus 100 ms.
    const auto accepted = static_cast<std::uint64_t>(ui.pos + 1) * 1024;
    EXPECT_LT(took, LineTime(accepted, 57600) + std::chrono::milliseconds(633 + 1000));
    EXPECT_GT(ui.pos, 0);
    EXPECT_LT(ui.pos, 129);
    EXPECT_EQ(ui.busy, 0);
    EXPECT_FALSE(ui.barVisible);
    EXPECT_TRUE(engine->PortReady());
    pty.StopReading();
    engine->RestoreCommPort();
    EXPECT_TRUE(SameSettings(pty.Settings(), before));
}

TEST_F(EnginePty, AHangUpFailsWithTheWriteError) {
    OpenReady();
    pty.StartReading(10000, test::PseudoTerminal::AtLimit::kHangUp);
    UseRom(132000);
    const auto start = Clock::now();
    EXPECT_EQ(engine->CheckRequest(request), Refusal::kNone);
    EXPECT_FALSE(engine->Download(request));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
    // One message with its cause: no flush error, no restore error after it.
    ASSERT_EQ(ui.messages, Strings{kWriteError});
    EXPECT_NE(ui.details[0].find("went away"), std::string::npos) << ui.details[0];
    EXPECT_GE(engine->AcceptedBytes(), 10000u);  // never fewer than the line delivered
    EXPECT_EQ(ui.busy, 0);
    engine.reset();  // nothing to put back on a dead line: closed without a word
    EXPECT_EQ(ui.messages, Strings{kWriteError});
    EXPECT_TRUE(fs::is_empty(locks.Path()));
}

TEST_F(EnginePty, AHeldPortIsRefusedSilently) {
    OpenFailure failure;
    auto holder = opener->Open(pty.Path(), failure);
    ASSERT_TRUE(holder);
    EXPECT_EQ(engine->OpenCommPort(request), 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(engine->PortReady());
    EXPECT_EQ(engine->LastOpenFailure().osError, EBUSY);
    EXPECT_EQ(engine->LastOpenFailure().holderPid, static_cast<long>(::getpid()));
    // "Download" then refuses.
    request.binary = "game.bin";
    OnOK();
    EXPECT_EQ(ui.messages, Strings{"You must select a comm port to use!"});
}

TEST_F(EnginePty, ACancelledDownloadLeavesThePortReady) {
    OpenReady();
    pty.StartReading();
    UseRom(10 * 1024);
    ui.onStepIt = [&](int steps) {
        if (steps == 3) engine->RequestCancel();
    };
    EXPECT_EQ(engine->CheckRequest(request), Refusal::kNone);
    EXPECT_FALSE(engine->Download(request));
    EXPECT_TRUE(engine->WasCancelled());
    EXPECT_EQ(ui.messages, Strings{"Download cancelled!"});
    // Nothing after the cancel; what was still queued may be discarded too.
    EXPECT_LE(pty.Received(10 * 1024).size(), 3u * 1024);
    EXPECT_TRUE(engine->PortReady());
    engine.reset();
    EXPECT_TRUE(SameSettings(pty.Settings(), before));
}

}  // namespace
}  // namespace kw
