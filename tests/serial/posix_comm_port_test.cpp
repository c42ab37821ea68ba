// The POSIX termios backend over real pseudo-terminals, with the system calls
// made to fail through the seam where a pty cannot.

#include "serial/posix/posix_comm_port.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "serial/posix/port_lock.h"
#include "serial/posix/termios2.h"
#include "tests/support/pattern_bytes.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_dir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test::PseudoTerminal;
using test::SameSettings;

// The real calls, with faults on cue.
class ScriptedSys : public posix::SysCalls {
  public:
    // Counts opens and keeps the last flags. This lets a test check the open flags, or check that
    // the device was never opened.
    int Open(const char* path, int flags) override {
        ++opens;
        lastOpenFlags = flags;
        return SysCalls::Open(path, flags);
    }
    // When eintrEvery is set, every eintrEvery-th call fails with EINTR and writes nothing, and
    // the call still counts. A zero eintrEvery switches this off, and the && keeps the modulo from
    // dividing by zero. writeLimit caps each call to force partial writes.
    ssize_t Write(int fd, const void* data, std::size_t size) override {
        ++writes;
        if (eintrEvery && writes % eintrEvery == 0) {
            errno = EINTR;
            return -1;
        }
        if (writeLimit && size > writeLimit) size = writeLimit;
        const ssize_t n = SysCalls::Write(fd, data, size);
        // A write that moves bytes can raise the scripted break and frame counters, as if the
        // event happened during the chunk.
        if (n > 0 && breakOnWrite) ++counters.brk;
        if (n > 0 && frameErrorOnWrite) ++counters.frame;
        return n;
    }
    int SetExclusive(int fd, bool on) override {
        (on ? exclusiveOn : exclusiveOff)++;
        return SysCalls::SetExclusive(fd, on);
    }
    // stuckQueue always reports 100 bytes pending. drainingQueue reports its value and then drops
    // by one, so a start of 60 gives 60 non-empty looks before the real call answers.
    int OutQueue(int fd, int& count) override {
        if (stuckQueue) {
            count = 100;
            return 0;
        }
        if (drainingQueue > 0) {
            count = drainingQueue--;
            return 0;
        }
        return SysCalls::OutQueue(fd, count);
    }
    int GetCounters(int fd, posix::LineCounters& c) override {
        // Without countersSupported the real call is made, which is what a pty gets. With it, the
        // scripted counters are returned.
        if (!countersSupported) return SysCalls::GetCounters(fd, c);
        c = counters;
        return 0;
    }
    // Each call is counted. ignoreSetAttr2 reports success without applying anything, and
    // failSetAttr2 refuses with EINVAL.
    int SetAttr2(int fd, const std::uint8_t* record) override {
        ++setAttr2Calls;
        if (ignoreSetAttr2) return 0;
        if (failSetAttr2) {
            errno = EINVAL;
            return -1;
        }
        // keepRateOnce applies the request once, but with the rate swapped for the current one. It
        // reads the current record, decodes the request, and puts the current rate into the
        // decoded fields. It then encodes those fields over a copy of the request, so bytes that
        // Encode does not set keep the requested values.
        if (keepRateOnce) {  // takes everything but the rate
            keepRateOnce = false;
            std::vector<std::uint8_t> now(posix::t2::Size());
            SysCalls::GetAttr2(fd, now.data());
            posix::LineFields f = posix::t2::Decode(record);
            std::vector<std::uint8_t> taken(record, record + now.size());
            f.rate = posix::t2::Decode(now.data()).rate;
            posix::t2::Encode(taken.data(), f);
            return SysCalls::SetAttr2(fd, taken.data());
        }
        return SysCalls::SetAttr2(fd, record);
    }

    int opens = 0;
    int lastOpenFlags = 0;
    unsigned writes = 0;
    unsigned eintrEvery = 0;
    std::size_t writeLimit = 0;
    bool breakOnWrite = false;
    bool frameErrorOnWrite = false;
    int exclusiveOn = 0;
    int exclusiveOff = 0;
    bool stuckQueue = false;
    int drainingQueue = 0;  // reported, one less at each look
    bool countersSupported = false;
    posix::LineCounters counters;
    int setAttr2Calls = 0;
    bool ignoreSetAttr2 = false;
    bool failSetAttr2 = false;
    bool keepRateOnce = false;
};

class PosixPortTest : public ::testing::Test {
  protected:
    // Lock files go to a temp dir, system calls go through sys, and the flush grace is cut to 50
    // ms. The opener is built last, after these options are set. A test that changes the options
    // builds a new opener.
    void SetUp() override {
        options.lockDirs = {locks.Path().string()};
        options.sys = &sys;
        options.flushGrace = milliseconds(50);
        opener = posix::MakePosixPortOpener(options);
    }

    // The test fails if the open does, and shows the errno. The null result is returned so callers
    // can ASSERT on it.
    std::unique_ptr<CommPort> Open() {
        OpenFailure failure;
        auto port = opener->Open(pty.Path(), failure);
        EXPECT_TRUE(port) << "errno " << failure.osError;
        return port;
    }

    // Opens and sets 8N1 at `rate` with raw output, as OpenCommPort does.
    std::unique_ptr<CommPort> OpenConfigured(std::uint32_t rate = 57600) {
        auto port = Open();
        if (!port) return port;
        // Starts from the current state, so any field not set here stays as the device had it.
        DCB dcb;
        EXPECT_TRUE(port->GetCommState(dcb));
        dcb.BaudRate = rate;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = 1;
        EXPECT_TRUE(port->SetCommState(dcb));
        // The mask asks for TX empty, break and error events, which the line-event tests rely on.
        EXPECT_TRUE(port->SetCommMask(EV_TXEMPTY | EV_BREAK | EV_ERR));
        return port;
    }

    std::string LockPath() const {
        // The lock name is taken from the canonical pty path, so it matches the file the port
        // creates.
        return (locks.Path() / posix::LockFileName(fs::canonical(pty.Path()).string())).string();
    }

    PseudoTerminal pty;
    test::TempDir locks;
    ScriptedSys sys;
    posix::PortOptions options;
    std::unique_ptr<CommPortOpener> opener;
};

// A write or wait that gives up after `ms` without progress.
LineWait In(milliseconds ms) { return LineWait{ms, nullptr}; }

// ---- bytes on the line ----

TEST_F(PosixPortTest, APtyTranslatesNewlinesByDefault) {
    // The reason OPOST must go: a tty as found turns 0x0A into 0x0D 0x0A.
    pty.StartReading();
    // Writes through the slave fd directly, bypassing the port. With OPOST as found, one newline
    // arrives as two bytes.
    ASSERT_EQ(::write(pty.SlaveFd(), "\n", 1), 1);
    EXPECT_EQ(pty.Received(2), (std::vector<std::uint8_t>{0x0D, 0x0A}));
}

TEST_F(PosixPortTest, BytesArriveUnchanged) {
    auto port = OpenConfigured();
    ASSERT_TRUE(port);
    pty.StartReading();
    // The extra bytes repeat values a terminal may handle specially, plus 0x00 and 0xFF at the
    // ends of the range.
    auto bytes = test::PatternBytes(4096);
    for (int b : {0x0A, 0x0D, 0x11, 0x13, 0x0A, 0x0A, 0x00, 0xFF, 0x04, 0x1A})
        bytes.push_back(static_cast<std::uint8_t>(b));
    std::uint32_t written = 0;
    ASSERT_TRUE(port->WriteFile(bytes.data(), static_cast<std::uint32_t>(bytes.size()), written,
                                In(milliseconds(2000))));
    EXPECT_EQ(written, bytes.size());
    std::uint32_t events = 0;
    // After a complete write, the wait reports TX empty alone. The reader must then get every byte
    // unchanged.
    EXPECT_TRUE(port->WaitCommEvent(events, In(milliseconds(2000))));
    EXPECT_EQ(events, EV_TXEMPTY);
    EXPECT_TRUE(port->FlushFileBuffers());
    EXPECT_EQ(pty.Received(bytes.size()), bytes);
}

TEST_F(PosixPortTest, OpenIsWriteOnlyNonBlockingAndNeverCreates) {
    auto port = Open();
    ASSERT_TRUE(port);
    // The open is write-only, takes no controlling terminal, does not block, and is closed on
    // exec. Without O_CREAT a missing path is never created.
    EXPECT_EQ(sys.lastOpenFlags, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

TEST_F(PosixPortTest, PartialWritesAndInterruptionsLoseNothing) {
    auto port = OpenConfigured();
    ASSERT_TRUE(port);
    pty.StartReading();
    // Each call moves at most 100 bytes and every third call is interrupted. 3000 bytes therefore
    // need at least 30 successful writes, with EINTR failures in between, and all 3000 must still
    // arrive.
    sys.writeLimit = 100;
    sys.eintrEvery = 3;
    const auto bytes = test::PatternBytes(3000);
    std::uint32_t written = 0;
    ASSERT_TRUE(port->WriteFile(bytes.data(), 3000, written, In(milliseconds(2000))));
    EXPECT_EQ(written, 3000u);
    EXPECT_EQ(pty.Received(3000), bytes);
}

// ---- settings: 8N1, the rates, exact restore ----

TEST_F(PosixPortTest, SetsEightNOneRawAndReadsItBack) {
    // Only OPOST, the character size, parity, the stop bits and the rate may change. The input and
    // local flags, the rest of the output flags and the control characters must stay as found.
    const struct termios before = pty.Settings();
    ASSERT_TRUE(before.c_oflag & OPOST);  // as a pty comes
    auto port = OpenConfigured(57600);
    ASSERT_TRUE(port);
    const struct termios now = pty.Settings();
    EXPECT_FALSE(now.c_oflag & OPOST);
    EXPECT_EQ(now.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(now.c_cflag & PARENB);
    EXPECT_FALSE(now.c_cflag & CSTOPB);
    EXPECT_EQ(cfgetospeed(&now), static_cast<speed_t>(B57600));
    // Everything else kept as found.
    EXPECT_EQ(now.c_iflag, before.c_iflag);
    EXPECT_EQ(now.c_lflag, before.c_lflag);
    EXPECT_EQ(now.c_oflag, before.c_oflag & ~static_cast<tcflag_t>(OPOST));
    EXPECT_EQ(0, std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc));
    DCB dcb;
    ASSERT_TRUE(port->GetCommState(dcb));
    EXPECT_EQ(dcb.BaudRate, 57600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fBinary, 1);
}

// The saved DCB reports the found rate of 1200 and two stop bits, with fBinary at 0. Setting it
// back must restore the whole record exactly, and closing afterwards must keep it so.
TEST_F(PosixPortTest, RestorePutsTheWholeRecordBack) {
    // Start from settings unlike ours: two stop bits at 1200, flow control on
    // (a pty always keeps 8 bits and no parity).
    struct termios own = pty.Settings();
    own.c_cflag |= CSTOPB | CRTSCTS;
    own.c_iflag |= IXON | IXOFF;
    cfsetspeed(&own, B1200);
    ASSERT_EQ(::tcsetattr(pty.SlaveFd(), TCSANOW, &own), 0);
    const struct termios before = pty.Settings();

    auto port = Open();
    ASSERT_TRUE(port);
    DCB saved;
    ASSERT_TRUE(port->GetCommState(saved));
    EXPECT_EQ(saved.BaudRate, 1200u);
    EXPECT_EQ(saved.StopBits, TWOSTOPBITS);
    EXPECT_EQ(saved.fBinary, 0);
    DCB dcb = saved;
    dcb.BaudRate = 57600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    ASSERT_TRUE(port->SetCommState(dcb));
    const struct termios during = pty.Settings();
    EXPECT_FALSE(SameSettings(during, before));
    // Setting 8N1 leaves hardware and software flow control as found.
    EXPECT_TRUE(during.c_cflag & CRTSCTS);  // flow control as found
    EXPECT_EQ(during.c_iflag, before.c_iflag);

    ASSERT_TRUE(port->SetCommState(saved));
    EXPECT_TRUE(SameSettings(pty.Settings(), before));
    port.reset();
    EXPECT_TRUE(SameSettings(pty.Settings(), before));
}

TEST_F(PosixPortTest, ClosingPutsBackWhatWasFoundWhateverHappened) {
    const struct termios before = pty.Settings();
    auto port = OpenConfigured(9600);
    ASSERT_TRUE(port);
    EXPECT_FALSE(SameSettings(pty.Settings(), before));
    // The destructor restores the found settings on its own.
    port.reset();  // no restore by the caller
    EXPECT_TRUE(SameSettings(pty.Settings(), before));
}

class Rates : public PosixPortTest, public ::testing::WithParamInterface<std::uint32_t> {};

// A rate may be refused only with EINVAL and no change to the settings. On Linux the refusal
// itself fails the test.
TEST_P(Rates, EveryRateOfTheListIsSetAndRestored) {
    const struct termios before = pty.Settings();
    auto port = Open();
    ASSERT_TRUE(port);
    DCB saved;
    ASSERT_TRUE(port->GetCommState(saved));
    DCB dcb = saved;
    dcb.BaudRate = GetParam();
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    if (port->SetCommState(dcb)) {
        DCB now;
        ASSERT_TRUE(port->GetCommState(now));
        EXPECT_EQ(now.BaudRate, GetParam());
    } else {
        // Cleanly refused: nothing changed.
        EXPECT_EQ(port->LastError(), EINVAL);
        EXPECT_TRUE(SameSettings(pty.Settings(), before));
#ifdef __linux__
        ADD_FAILURE() << "Linux takes every rate of the list through termios2";
#endif
    }
    ASSERT_TRUE(port->SetCommState(saved));
    EXPECT_TRUE(SameSettings(pty.Settings(), before));
}

// POSIX termios has no B14400 constant, so 14400 is the rate most likely to be refused outside
// Linux.
INSTANTIATE_TEST_SUITE_P(List, Rates,
                         ::testing::Values(2400u, 4800u, 9600u, 14400u, 19200u, 38400u, 57600u));

// Checks that the bytes also arrive unchanged at a rate with no standard termios constant.
TEST_F(PosixPortTest, BytesArriveUnchangedAt14400) {
    auto port = OpenConfigured(14400);
    ASSERT_TRUE(port);
    pty.StartReading();
    const auto bytes = test::PatternBytes(2048);
    std::uint32_t written = 0;
    ASSERT_TRUE(port->WriteFile(bytes.data(), 2048, written, In(milliseconds(2000))));
    EXPECT_EQ(pty.Received(2048), bytes);
}

// A zero rate, which termios takes as hang-up, must be refused with EINVAL.
TEST_F(PosixPortTest, ARateOfZeroIsRefused) {
    auto port = Open();
    ASSERT_TRUE(port);
    DCB dcb;
    ASSERT_TRUE(port->GetCommState(dcb));
    dcb.BaudRate = 0;
    EXPECT_FALSE(port->SetCommState(dcb));
    EXPECT_EQ(port->LastError(), EINVAL);
}

TEST_F(PosixPortTest, ADriverThatDoesNotTakeTheSettingsFails) {
    // Skipped where the termios2 record size is 0.
    if (posix::t2::Size() == 0) GTEST_SKIP() << "no termios2 here";
    const struct termios before = pty.Settings();
    auto port = Open();
    ASSERT_TRUE(port);
    DCB dcb;
    ASSERT_TRUE(port->GetCommState(dcb));
    dcb.BaudRate = 57600;
    dcb.fBinary = 1;
    // A driver that reports success without applying the settings must still make SetCommState
    // fail with EINVAL.
    sys.ignoreSetAttr2 = true;  // says yes, does nothing
    EXPECT_FALSE(port->SetCommState(dcb));
    EXPECT_EQ(port->LastError(), EINVAL);
    sys.ignoreSetAttr2 = false;
    // When the driver takes everything but the rate, the change is rolled back and the pty keeps
    // its found settings.
    sys.keepRateOnce = true;  // takes all but the rate: rolled back
    EXPECT_FALSE(port->SetCommState(dcb));
    EXPECT_TRUE(SameSettings(pty.Settings(), before));
    sys.failSetAttr2 = true;  // refuses outright
    EXPECT_FALSE(port->SetCommState(dcb));
    EXPECT_TRUE(SameSettings(pty.Settings(), before));
}

// The DCB carries the native record, and one that is a byte short is refused with EINVAL.
TEST_F(PosixPortTest, ARecordOfAnotherKindIsRefused) {
    auto port = Open();
    ASSERT_TRUE(port);
    DCB dcb;
    ASSERT_TRUE(port->GetCommState(dcb));
    dcb.native.pop_back();
    EXPECT_FALSE(port->SetCommState(dcb));
    EXPECT_EQ(port->LastError(), EINVAL);
}

TEST_F(PosixPortTest, MaskAndQueueSizesAreKeptByThePort) {
    auto port = Open();
    ASSERT_TRUE(port);
    // 99 is a sentinel, so the read-back proves that a fresh port reports a mask of 0.
    std::uint32_t mask = 99;
    EXPECT_TRUE(port->GetCommMask(mask));
    EXPECT_EQ(mask, 0u);
    EXPECT_TRUE(port->SetCommMask(196));
    EXPECT_TRUE(port->GetCommMask(mask));
    EXPECT_EQ(mask, 196u);
    EXPECT_TRUE(port->SetupComm(2048, 1024));
    // With no event in the mask there is nothing to wait for.
    EXPECT_TRUE(port->SetCommMask(0));
    std::uint32_t events = 0;
    EXPECT_FALSE(port->WaitCommEvent(events, In(milliseconds(100))));
    EXPECT_EQ(port->LastError(), EINVAL);
}

// ---- exclusive access and the locks ----

TEST_F(PosixPortTest, TakesALockFileWithItsPidAndRemovesItOnClose) {
    // The lock holds this process's PID, right-aligned in ten characters and followed by a
    // newline. Exclusive mode is set once on open and cleared once on close. The lock file goes on
    // close, and the device can be opened again.
    auto port = Open();
    ASSERT_TRUE(port);
    std::ifstream in(LockPath());
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char expected[16];
    std::snprintf(expected, sizeof expected, "%10ld\n", static_cast<long>(::getpid()));
    EXPECT_EQ(content, expected);
    EXPECT_EQ(sys.exclusiveOn, 1);
    port.reset();
    EXPECT_FALSE(fs::exists(LockPath()));
    EXPECT_EQ(sys.exclusiveOff, 1);  // TIOCEXCL cleared
    EXPECT_TRUE(Open());             // free again
}

// A second open in the same process is refused with EBUSY and fills in the holder PID, lock path
// and device. Probe reports EBUSY as well.
TEST_F(PosixPortTest, AHeldPortIsRefused) {
    auto port = Open();
    ASSERT_TRUE(port);
    OpenFailure failure;
    EXPECT_FALSE(opener->Open(pty.Path(), failure));
    EXPECT_EQ(failure.osError, EBUSY);
    EXPECT_EQ(failure.holderPid, static_cast<long>(::getpid()));
    EXPECT_EQ(failure.lockFile, LockPath());
    EXPECT_EQ(failure.device, pty.Path());
    EXPECT_FALSE(opener->Probe(pty.Path(), failure));
    EXPECT_EQ(failure.osError, EBUSY);
}

// A lock naming a live PID refuses the open before the device is opened, as the unchanged opens
// count shows. The foreign lock file is left in place.
TEST_F(PosixPortTest, AnotherProgramsLockFileRefusesTheOpen) {
    std::ofstream(LockPath()) << "         1\n";  // init is always alive
    const int before = sys.opens;
    OpenFailure failure;
    EXPECT_FALSE(opener->Open(pty.Path(), failure));
    EXPECT_EQ(failure.osError, EBUSY);
    EXPECT_EQ(failure.holderPid, 1);
    EXPECT_EQ(sys.opens, before);         // the device was not even opened
    EXPECT_TRUE(fs::exists(LockPath()));  // and their lock stays
}

TEST_F(PosixPortTest, AStaleLockFileDoesNotCount) {
    // The child exits at once and is reaped, so its PID names no live process. The lock is padded
    // to ten characters like a real one.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    std::ofstream(LockPath()) << std::string(10 - std::to_string(child).size(), ' ') << child
                              << "\n";
    auto port = Open();
    ASSERT_TRUE(port);
    bool exists = false;
    // The stale lock is replaced with one holding this process's PID.
    EXPECT_EQ(posix::ReadLockPid(LockPath(), exists), static_cast<long>(::getpid()));
}

// With no usable lock directory, no lock file is made. The flock on the device still refuses a
// second opener and finds the holder, and lockFile stays empty.
TEST_F(PosixPortTest, AnUnwritableLockDirectoryLeavesFlockAlone) {
    options.lockDirs = {(locks.Path() / "missing").string()};
    opener = posix::MakePosixPortOpener(options);
    auto port = Open();
    ASSERT_TRUE(port);
    OpenFailure failure;
    EXPECT_FALSE(opener->Open(pty.Path(), failure));  // the flock still holds
    EXPECT_EQ(failure.osError, EBUSY);
    EXPECT_EQ(failure.holderPid, static_cast<long>(::getpid()));
    EXPECT_TRUE(failure.lockFile.empty());
}

// Lock files can be made only if at least one listed entry is an existing directory. A missing
// path or a plain file does not count, but one missing entry before an existing directory still
// allows them.
TEST_F(PosixPortTest, LockFilesNeedOneFolderThatExists) {
    const std::string there = locks.Path().string();
    const std::string missing = (locks.Path() / "missing").string();
    const std::string file = (locks.Path() / "plain").string();
    std::ofstream(file) << "";
    struct Case {
        std::vector<std::string> dirs;
        bool can;
    };
    for (const Case& c :
         {Case{{}, false}, Case{{missing}, false}, Case{{file}, false},
          Case{{missing, file}, false}, Case{{missing, there}, true}, Case{{there}, true}})
        EXPECT_EQ(posix::CanCreateLockFiles(c.dirs), c.can) << ::testing::PrintToString(c.dirs);
}

// Another descriptor holding an exclusive flock makes the open fail with EBUSY and report this
// process as holder. The lock file made during the attempt is removed again, and once the other
// descriptor is closed the open succeeds.
TEST_F(PosixPortTest, AFlockOfAnotherOpenerRefusesTheOpen) {
    const int other = ::open(pty.Path().c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    OpenFailure failure;
    EXPECT_FALSE(opener->Open(pty.Path(), failure));
    EXPECT_EQ(failure.osError, EBUSY);
    EXPECT_EQ(failure.holderPid, static_cast<long>(::getpid()));  // from /proc/locks
    EXPECT_FALSE(fs::exists(LockPath()));                         // our lock file went again
    ::close(other);
    EXPECT_TRUE(Open());
}

// Probe leaves the lock directory empty and releases the device.
TEST_F(PosixPortTest, ProbingCreatesNoFileAndLetsGo) {
    OpenFailure failure;
    EXPECT_TRUE(opener->Probe(pty.Path(), failure));
    EXPECT_TRUE(fs::is_empty(locks.Path()));
    EXPECT_TRUE(Open());  // nothing left held
}

// Open and Probe both report ENOENT, and nothing appears at the path.
TEST_F(PosixPortTest, AMissingDeviceIsNotCreated) {
    const std::string missing = (locks.Path() / "ttyNone").string();
    OpenFailure failure;
    EXPECT_FALSE(opener->Open(missing, failure));
    EXPECT_EQ(failure.osError, ENOENT);
    EXPECT_FALSE(opener->Probe(missing, failure));
    EXPECT_EQ(failure.osError, ENOENT);
    EXPECT_FALSE(fs::exists(missing));
}

// A regular file is refused with ENOTTY, and its three bytes are left as they were.
TEST_F(PosixPortTest, AFileThatIsNoTerminalIsRefused) {
    test::TempDir dir;
    const std::string path = dir.Write("notatty", {1, 2, 3});
    OpenFailure failure;
    EXPECT_FALSE(opener->Open(path, failure));
    EXPECT_EQ(failure.osError, ENOTTY);
    EXPECT_EQ(fs::file_size(path), 3u);
}

// ---- bounded waits, hang-ups, line events ----

TEST_F(PosixPortTest, AStalledReaderFailsTheWriteWithinTheBound) {
    auto port = OpenConfigured();
    ASSERT_TRUE(port);
    // One MiB with no reader fills the pty buffer. The bound then runs out with no progress, so
    // the write fails with ETIMEDOUT after part of the data has gone. The 90 to 1000 ms window
    // allows for scheduling slack.
    const std::vector<std::uint8_t> bytes(1 << 20, 0x55);  // far more than a pty buffers
    std::uint32_t written = 0;
    const auto start = Clock::now();
    EXPECT_FALSE(port->WriteFile(bytes.data(), static_cast<std::uint32_t>(bytes.size()), written,
                                 In(milliseconds(100))));
    const auto took = Clock::now() - start;
    EXPECT_EQ(port->LastError(), ETIMEDOUT);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, bytes.size());
    EXPECT_GE(took, milliseconds(90));
    EXPECT_LT(took, milliseconds(1000));
}

TEST_F(PosixPortTest, AQueueThatKeepsDrainingIsSlowNotStalled) {
    auto port = OpenConfigured();
    ASSERT_TRUE(port);
    pty.StartReading();
    // Each look shows one byte less than the last. The falling count is progress, so the 50 ms
    // bound never runs out, and the wait succeeds once all 60 reports have been used.
    sys.drainingQueue = 60;  // a look every 10 ms or so: about 0.6 s in all
    std::uint32_t events = 0;
    EXPECT_TRUE(port->WaitCommEvent(events, In(milliseconds(50))));
    EXPECT_EQ(events, EV_TXEMPTY);
    EXPECT_EQ(sys.drainingQueue, 0);
}

TEST_F(PosixPortTest, ACancelEndsABlockedWriteAndWaitPromptly) {
    auto port = OpenConfigured();
    ASSERT_TRUE(port);
    std::atomic<bool> cancel{false};
    // The 30 s bound is far beyond the test. Only the cancel flag, set after 200 ms, can end the
    // write, and it must do so within 500 ms of the cancel.
    const LineWait wait{std::chrono::seconds(30), &cancel};
    std::thread canceller([&] {
        std::this_thread::sleep_for(milliseconds(200));
        cancel.store(true);
    });
    const std::vector<std::uint8_t> bytes(1 << 20, 0x55);  // nobody reads: it blocks
    std::uint32_t written = 0;
    const auto start = Clock::now();
    EXPECT_FALSE(
        port->WriteFile(bytes.data(), static_cast<std::uint32_t>(bytes.size()), written, wait));
    canceller.join();
    EXPECT_EQ(port->LastError(), ECANCELED);
    EXPECT_LT(Clock::now() - start, milliseconds(200 + 500));
    // The flag stays set, so a wait on a queue that never empties also ends with ECANCELED.
    sys.stuckQueue = true;
    std::uint32_t events = 0;
    EXPECT_FALSE(port->WaitCommEvent(events, wait));
    EXPECT_EQ(port->LastError(), ECANCELED);
}

TEST_F(PosixPortTest, AQueueThatNeverEmptiesFailsTheWaitAndTheFlush) {
    auto port = OpenConfigured();
    ASSERT_TRUE(port);
    sys.stuckQueue = true;
    std::uint32_t events = 0;
    auto start = Clock::now();
    // A queue that never empties fails the wait with ETIMEDOUT and reports no events.
    EXPECT_FALSE(port->WaitCommEvent(events, In(milliseconds(50))));
    EXPECT_EQ(port->LastError(), ETIMEDOUT);
    EXPECT_EQ(events, 0u);
    EXPECT_LT(Clock::now() - start, milliseconds(500));
    start = Clock::now();
    // At 57600 baud with 10 bits per byte, 100 bytes take about 17 ms. Three times that plus the
    // 50 ms grace is roughly 100 ms, well under the 500 ms limit.
    EXPECT_FALSE(port->FlushFileBuffers());  // 3 line times of 100 bytes + 50 ms
    EXPECT_EQ(port->LastError(), ETIMEDOUT);
    EXPECT_LT(Clock::now() - start, milliseconds(500));
}

TEST_F(PosixPortTest, AHangUpFailsWithAnIoError) {
    auto port = OpenConfigured();
    ASSERT_TRUE(port);
    const std::string lock = LockPath();
    ASSERT_TRUE(fs::exists(lock));
    // Closing the master hangs up the line. The write then fails with EIO having written nothing,
    // and the wait and flush fail as well, all within 500 ms.
    pty.CloseMaster();  // the pts node goes with it
    const std::vector<std::uint8_t> bytes(1024, 0x0A);
    std::uint32_t written = 0;
    const auto start = Clock::now();
    EXPECT_FALSE(port->WriteFile(bytes.data(), 1024, written, In(milliseconds(2000))));
    EXPECT_EQ(port->LastError(), EIO);
    EXPECT_EQ(written, 0u);
    std::uint32_t events = 0;
    EXPECT_FALSE(port->WaitCommEvent(events, In(milliseconds(2000))));
    EXPECT_FALSE(port->FlushFileBuffers());
    EXPECT_LT(Clock::now() - start, milliseconds(500));
    // Destroying the port after the hang-up still removes its lock file.
    port.reset();  // closing a hung-up port is quiet
    EXPECT_FALSE(fs::exists(lock));
}

TEST_F(PosixPortTest, APtyReportsNoLineEvents) {
    auto port = OpenConfigured();
    ASSERT_TRUE(port);
    pty.StartReading();
    const std::uint8_t byte = 0x13;
    std::uint32_t written = 0;
    ASSERT_TRUE(port->WriteFile(&byte, 1, written, In(milliseconds(1000))));
    // The preset is overwritten, and without line counters a pty reports TX empty alone.
    std::uint32_t events = 0xFFFF;
    EXPECT_TRUE(port->WaitCommEvent(events, In(milliseconds(1000))));
    EXPECT_EQ(events, EV_TXEMPTY);
}

struct LineEventCase {
    bool breakSeen;
    bool frameError;
    std::uint32_t mask;
    std::uint32_t events;
};

class LineEvents : public PosixPortTest, public ::testing::WithParamInterface<LineEventCase> {};

// The counters already read 3 and 5 at open, and only rises after the chunk's write are reported.
// When a line event is reported, TX empty is not. The last case shows that events outside the mask
// are dropped.
TEST_P(LineEvents, CountersSinceTheChunkBeganAreReported) {
    sys.countersSupported = true;
    sys.counters.brk = 3;  // old events do not count
    sys.counters.frame = 5;
    auto port = OpenConfigured();
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->SetCommMask(GetParam().mask));
    pty.StartReading();
    sys.breakOnWrite = GetParam().breakSeen;
    sys.frameErrorOnWrite = GetParam().frameError;
    const std::uint8_t byte = 0x11;
    std::uint32_t written = 0;
    ASSERT_TRUE(port->WriteFile(&byte, 1, written, In(milliseconds(1000))));
    std::uint32_t events = 0;
    EXPECT_TRUE(port->WaitCommEvent(events, In(milliseconds(1000))));
    EXPECT_EQ(events, GetParam().events);
}

// The sender pauses between chunks to keep to the line's pace; a break in the
// pause must fail the next chunk, not be taken as the new starting point.
TEST_F(PosixPortTest, ABreakBetweenChunksIsReportedByTheNextWait) {
    sys.countersSupported = true;
    auto port = OpenConfigured();
    ASSERT_TRUE(port);
    pty.StartReading();
    const std::uint8_t byte = 0x11;
    std::uint32_t written = 0;
    std::uint32_t events = 0;
    ASSERT_TRUE(port->WriteFile(&byte, 1, written, In(milliseconds(1000))));
    ASSERT_TRUE(port->WaitCommEvent(events, In(milliseconds(1000))));
    EXPECT_EQ(events, EV_TXEMPTY);

    // The break is raised after one chunk's wait and before the next chunk's write.
    ++sys.counters.brk;  // during the pause

    ASSERT_TRUE(port->WriteFile(&byte, 1, written, In(milliseconds(1000))));
    ASSERT_TRUE(port->WaitCommEvent(events, In(milliseconds(1000))));
    // The next wait must report the break instead of taking the raised count as its starting
    // point. The third chunk then shows the break is reported only once.
    EXPECT_EQ(events, EV_BREAK);
    // Reported once.
    ASSERT_TRUE(port->WriteFile(&byte, 1, written, In(milliseconds(1000))));
    ASSERT_TRUE(port->WaitCommEvent(events, In(milliseconds(1000))));
    EXPECT_EQ(events, EV_TXEMPTY);
}

// Each case gives break seen, frame error, mask and expected events.
INSTANTIATE_TEST_SUITE_P(Counters, LineEvents,
                         ::testing::Values(LineEventCase{false, false, 196, EV_TXEMPTY},
                                           LineEventCase{true, false, 196, EV_BREAK},
                                           LineEventCase{false, true, 196, EV_ERR},
                                           LineEventCase{true, true, 196, EV_BREAK | EV_ERR},
                                           LineEventCase{true, false, EV_TXEMPTY, EV_TXEMPTY}));

}  // namespace
}  // namespace kw
