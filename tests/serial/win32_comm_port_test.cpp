// The Win32 backend without a serial device: the DCB record and the device
// names, and the bounded calls over a named pipe (which takes overlapped
// writes and flushes, and refuses the serial calls as a pty under Wine does).
#include "serial/win32/win32_comm_port.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace kw::win32 {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Only "COM" plus digits, in either case, gains the device prefix; a prefixed name, a non-COM
// path, "COMX", a bare "COM" and a trailing space all pass through unchanged.
TEST(DevicePath, ComNamesBecomeDeviceNamesOtherNamesStay) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "\\\\.\\COM1"},
        {"com9", "\\\\.\\com9"},
        {"COM12", "\\\\.\\COM12"},
        {"\\\\.\\COM3", "\\\\.\\COM3"},
        {"/dev/pts/3", "/dev/pts/3"},
        {"COMX", "COMX"},
        {"COM", "COM"},
        {"COM1 ", "COM1 "},
    };
    for (const auto& c : cases) EXPECT_EQ(DevicePath(c.name), c.path) << c.name;
}

::DCB SamplePortRecord() {
    ::DCB native{};
    // Fields beyond the four the wrapper names (flow control, limits, special characters) are set
    // so a round trip that dropped any of them would show in the byte comparisons.
    native.DCBlength = sizeof native;
    native.BaudRate = 9600;
    native.fBinary = 1;
    native.fOutxCtsFlow = 1;
    native.fDtrControl = DTR_CONTROL_HANDSHAKE;
    native.fOutX = 1;
    native.fAbortOnError = 1;
    native.XonLim = 111;
    native.XoffLim = 222;
    native.ByteSize = 7;
    native.Parity = EVENPARITY;
    native.StopBits = TWOSTOPBITS;
    native.XonChar = 0x11;
    native.XoffChar = 0x13;
    native.ErrorChar = '?';
    native.EofChar = 0x1A;
    native.EvtChar = '\n';
    return native;
}

// The four named fields are read out of the record, edited, and written back; the expected record
// is the original with only those four changed, so every other byte must come from the kept raw
// copy.
TEST(Dcb, NamedFieldsMirrorTheRecordAndEverythingElseIsKept) {
    const ::DCB found = SamplePortRecord();
    DCB dcb = DcbFromNative(&found, sizeof found);
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 7);
    EXPECT_EQ(dcb.Parity, EVENPARITY);
    EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
    EXPECT_EQ(dcb.fBinary, 1);
    // The kept copy must match the record's size before the byte comparisons below mean anything.
    ASSERT_EQ(dcb.native.size(), sizeof found);

    dcb.BaudRate = 57600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    ::DCB applied{};
    ASSERT_TRUE(DcbToNative(dcb, &applied, sizeof applied));
    ::DCB expected = found;
    expected.BaudRate = 57600;
    expected.ByteSize = 8;
    expected.Parity = NOPARITY;
    expected.StopBits = ONESTOPBIT;
    EXPECT_EQ(std::memcmp(&applied, &expected, sizeof applied), 0);

    // Handed back unchanged, the record is the port's own again.
    ::DCB restored{};
    ASSERT_TRUE(DcbToNative(DcbFromNative(&found, sizeof found), &restored, sizeof restored));
    EXPECT_EQ(std::memcmp(&restored, &found, sizeof found), 0);
}

// A default DCB carries no raw record, and one shortened by a byte no longer matches the size
// asked for; both are refused rather than written.
TEST(Dcb, ARecordFromElsewhereIsRefused) {
    DCB empty;
    ::DCB record{};
    EXPECT_FALSE(DcbToNative(empty, &record, sizeof record));
    const ::DCB found = SamplePortRecord();
    DCB dcb = DcbFromNative(&found, sizeof found);
    dcb.native.pop_back();
    EXPECT_FALSE(DcbToNative(dcb, &record, sizeof record));
}

TEST(Win32PortOpener, AMissingDeviceIsNotOpened) {
    OpenFailure failure;
    // No such device exists, so the open fails and must report the path it tried and a nonzero OS
    // error.
    auto port = MakeWin32PortOpener()->Open("\\\\.\\KestrelwingNoSuchPort", failure);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(failure.device, "\\\\.\\KestrelwingNoSuchPort");
    EXPECT_NE(failure.osError, 0);
}

// The far end of a pipe that the backend opens as its "port"; the pipe holds
// only a few bytes, so an unread write stalls.
class PipePortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test runs in separate processes from meeting on one
        // pipe.
        m_name = "\\\\.\\pipe\\kw-win32-port-test-" + std::to_string(::GetCurrentProcessId());
        // One instance, with buffer sizes 0 and 64, so a few unread bytes are enough to stall a
        // write.
        m_server = ::CreateNamedPipeA(m_name.c_str(), PIPE_ACCESS_DUPLEX,
                                      PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 64, 0, nullptr);
        ASSERT_NE(m_server, INVALID_HANDLE_VALUE);
        OpenFailure failure;
        m_port = MakeWin32PortOpener()->Open(m_name, failure);
        ASSERT_NE(m_port, nullptr) << "error " << failure.osError;
    }
    void TearDown() override {
        // The port is released before its far end closes.
        m_port.reset();
        ::CloseHandle(m_server);
    }

    // ReadFile may return fewer bytes than asked, so it loops; on a failed read it returns what
    // arrived, and a short result shows up in the comparison.
    std::vector<std::uint8_t> ReadAll(std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        std::size_t done = 0;
        while (done < size) {
            DWORD n = 0;
            if (!::ReadFile(m_server, bytes.data() + done, static_cast<DWORD>(size - done), &n,
                            nullptr))
                break;
            done += n;
        }
        bytes.resize(done);
        return bytes;
    }

    // Gives up after `span` without progress.
    static LineWait In(milliseconds span) { return LineWait{span, nullptr}; }

    std::string m_name;
    HANDLE m_server = INVALID_HANDLE_VALUE;
    std::unique_ptr<CommPort> m_port;
};

TEST_F(PipePortTest, AcceptedChunkArrivesAndAWaitWithoutEventsDrainsByFlushing) {
    // LF, CR, XON, XOFF, NUL, 0xFF and 0x1A must all arrive as written.
    const std::vector<std::uint8_t> chunk = {0x0A, 0x0D, 0x11, 0x13, 0x00, 0xFF, 0x1A};
    std::uint32_t written = 0;
    ASSERT_TRUE(m_port->WriteFile(chunk.data(), static_cast<std::uint32_t>(chunk.size()), written,
                                  In(milliseconds(5000))));
    EXPECT_EQ(written, chunk.size());
    EXPECT_EQ(ReadAll(chunk.size()), chunk);

    // Starting from 0xFFFF shows that the wait really clears the event word to 0.
    std::uint32_t events = 0xFFFF;
    EXPECT_TRUE(m_port->WaitCommEvent(events, In(milliseconds(5000))));
    EXPECT_EQ(events, 0u);
    EXPECT_TRUE(m_port->FlushFileBuffers());
}

TEST_F(PipePortTest, AStalledWriteFailsAtItsDeadline) {
    // 4096 unread bytes cannot fit in the pipe, so the write cannot finish; at its 300 ms deadline
    // it fails with ERROR_TIMEOUT and reports only part as written.
    const std::vector<std::uint8_t> chunk(4096, 0x55);
    std::uint32_t written = 0;
    EXPECT_FALSE(m_port->WriteFile(chunk.data(), static_cast<std::uint32_t>(chunk.size()), written,
                                   In(milliseconds(300))));
    EXPECT_LT(written, chunk.size());
    EXPECT_EQ(m_port->LastError(), ERROR_TIMEOUT);
}

TEST_F(PipePortTest, AWaitWhoseDrainStallsFailsAtItsDeadline) {
    // The 16 bytes are accepted but left unread, so the wait's drain stalls until the deadline;
    // the bytes still arrive intact afterwards.
    const std::vector<std::uint8_t> chunk(16, 0x55);
    std::uint32_t written = 0;
    ASSERT_TRUE(m_port->WriteFile(chunk.data(), static_cast<std::uint32_t>(chunk.size()), written,
                                  In(milliseconds(5000))));
    std::uint32_t events = 0;
    EXPECT_FALSE(m_port->WaitCommEvent(events, In(milliseconds(300))));
    EXPECT_EQ(m_port->LastError(), ERROR_TIMEOUT);
    EXPECT_EQ(ReadAll(chunk.size()), chunk);
}

TEST_F(PipePortTest, ACancelEndsAStalledWritePromptly) {
    const std::vector<std::uint8_t> chunk(4096, 0x55);
    std::atomic<bool> cancel{false};
    // The flag is raised 200 ms in, far before the 30 s deadline, and the write must end within
    // 500 ms after it with ERROR_OPERATION_ABORTED.
    std::thread canceller([&] {
        std::this_thread::sleep_for(milliseconds(200));
        cancel.store(true);
    });
    std::uint32_t written = 0;
    const auto start = steady_clock::now();
    EXPECT_FALSE(m_port->WriteFile(chunk.data(), static_cast<std::uint32_t>(chunk.size()), written,
                                   LineWait{std::chrono::seconds(30), &cancel}));
    canceller.join();
    EXPECT_EQ(m_port->LastError(), ERROR_OPERATION_ABORTED);
    EXPECT_LT(steady_clock::now() - start, milliseconds(200 + 500));
}

TEST_F(PipePortTest, TheStateCallsOfANonSerialDeviceFail) {
    DCB dcb;
    // A pipe refuses the serial state calls, and each failure leaves a nonzero error.
    EXPECT_FALSE(m_port->GetCommState(dcb));
    EXPECT_NE(m_port->LastError(), 0);
    std::uint32_t mask = 0;
    EXPECT_FALSE(m_port->GetCommMask(mask));
    // A record not read from a port never reaches the driver.
    EXPECT_FALSE(m_port->SetCommState(DCB{}));
    EXPECT_EQ(m_port->LastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace kw::win32
