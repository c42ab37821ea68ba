// The disk file layer opens regular files only, and never waits to find out.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "image/file.h"
#include "tests/support/temp_dir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

class FileKindsTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Closes the socket only if MakeSocket created one; -1 means none was made.
        if (socketFd >= 0) close(socketFd);
    }
    // A listening UNIX socket at `path`.
    void MakeSocket(const std::string& path) {
        socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a fixed array that must hold the path and its terminating NUL, because
        // memcpy copies size()+1 bytes.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // Binding creates the socket node at the path, which is what OpenRead meets.
        ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    test::TempDir dir;
    int socketFd = -1;
};

TEST_F(FileKindsTest, OnlyARegularFileOpens) {
    const std::string fifo = dir / "game.bin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string sock = dir / "s.cfg";
    MakeSocket(sock);
    const std::string plain = dir / "plain.rom";
    std::ofstream(plain) << "abc";

    struct Case {
        std::string path;
        int err;  // 0: opens
    };
    // A FIFO without a writer would block a plain open for ever; /dev/zero
    // never ends.
    for (const Case& c : {Case{fifo, kErrnoNotRegular}, Case{"/dev/null", kErrnoNotRegular},
                          Case{"/dev/zero", kErrnoNotRegular}, Case{sock, kErrnoNotRegular},
                          Case{dir.Path().string(), EISDIR}, Case{plain, 0}}) {
        // Starts at -1 so a refusal that never set err fails the comparison.
        int err = -1;
        const auto file = DiskFileOpener().OpenRead(c.path, err);
        // For the plain file only a non-null result is required; its err is not inspected.
        EXPECT_EQ(file != nullptr, c.err == 0) << c.path;
        if (c.err != 0) {
            EXPECT_EQ(err, c.err) << c.path;
        }
    }
}

TEST_F(FileKindsTest, TheRefusalSaysWhyAndCountsAsAccessDenied) {
    const std::string fifo = dir / "game.bin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    try {
        // ReadWholeFile throws instead of returning; a FIFO refusal must carry the access-denied
        // cause and a message naming the path.
        ReadWholeFile(fifo);
        FAIL() << "a FIFO was read";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Cause(), kCauseAccessDenied);
        EXPECT_EQ(std::string(e.what()), fifo + ": not a regular file");
    }
}

}  // namespace
}  // namespace kw
