/*
 * Tests the file layer through two implementations. MemoryFile is an in-memory File that can be
 * made to fail at a chosen byte or on its length query; disk files come from DiskFileOpener in a
 * temporary folder. Reads return the number of bytes delivered, return zero at the end, and throw
 * FileError with a cause once a failure point is reached. CauseFromErrno maps errno values onto
 * numbered causes, and GetFileErrorText gives each cause's text, or an empty string outside 0 to
 * 14. ReadWholeFile and ReadFileHead are checked for their bytes, limits and errors.
 */
#include "image/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "image/rom_builder.h"
#include "tests/support/temp_dir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;

// Records a failure unless exactly one byte arrives; in that case it returns 0.
std::uint8_t ReadByte(File& file) {
    std::uint8_t byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 1u);
    return byte;
}

TEST(MemoryFile, ReadsInOrderAndReportsEnd) {
    MemoryFile file("abcde");
    EXPECT_EQ(file.GetLength(), 5u);
    EXPECT_EQ(ReadByte(file), 'a');
    EXPECT_EQ(file.GetPosition(), 1u);
    char rest[8] = {};
    EXPECT_EQ(file.Read(rest, sizeof rest), 4u);
    EXPECT_EQ(std::string(rest, 4), "bcde");
    EXPECT_EQ(file.GetPosition(), 5u);
    // A read at the end returns 0 instead of throwing, and the position stays at 5.
    EXPECT_EQ(file.Read(rest, 1), 0u);  // end of file is no error
}

TEST(MemoryFile, FailsExactlyAtTheChosenByte) {
    MemoryFile file("0123456789");
    // With the failure set at offset 4, bytes 0 to 3 still read normally and only the read that
    // reaches byte 4 throws.
    file.FailReadAt(4, kCauseHardIO);
    for (char expected : std::string("0123")) EXPECT_EQ(ReadByte(file), expected);
    try {
        std::uint8_t byte = 0;
        file.Read(&byte, 1);
        FAIL() << "read of byte 4 did not fail";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Cause(), kCauseHardIO);
    }
}

TEST(MemoryFile, BulkReadDeliversBytesBeforeTheFailure) {
    MemoryFile file("0123456789");
    file.FailReadAt(6, kCauseAccessDenied);
    char chunk[10] = {};
    // A bulk read that crosses offset 6 first returns the six bytes before it; only the next read
    // throws.
    EXPECT_EQ(file.Read(chunk, sizeof chunk), 6u);
    EXPECT_EQ(std::string(chunk, 6), "012345");
    EXPECT_THROW(file.Read(chunk, sizeof chunk), FileError);
}

TEST(MemoryFile, FailedLengthQueryCarriesItsCause) {
    MemoryFile file("x");
    file.FailLengthQuery(kCauseInvalidFile);
    try {
        file.GetLength();
        FAIL() << "length query did not fail";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Cause(), kCauseInvalidFile);
    }
}

TEST(CauseFromErrno, MapsOsErrorsToCauses) {
    struct Case {
        int err;
        int cause;
    };
    // For example, ENOENT maps to 2, whose text is "could not be located". ENOTDIR maps to 3, the
    // invalid path. EMFILE maps to 4, too many open files. EINVAL, EISDIR and EAGAIN have no cause
    // of their own and fall to 1, the unspecified error.
    const Case cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5},
        {EBADF, 6},  {EIO, 10},    {ENOSPC, 13},      {EINVAL, 1}, {EISDIR, 1}, {EAGAIN, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(CauseFromErrno(c.err), c.cause) << "errno " << c.err;
}

TEST(GetFileErrorText, GivesTheTextOfEachCause) {
    const char* const texts[] = {
        "No error occurred",
        "An unspecified file error occurred.",
        "The file could not be located.",
        "All or part of the path is invalid.",
        "The permitted number of open files was exceeded.",
        "The file could not be accessed.",
        "There was an attempt to use an invalid file handle.",
        "The current working directory cannot be removed.",
        "There are no more directory entries.",
        "There was an error trying to set the file pointer.",
        "There was a hardware error.",
        "SHARE.EXE was not loaded, or a shared region was locked.",
        "There was an attempt to lock a region that was already locked.",
        "The disk is full.",
        "The end of file was reached.",
    };
    // The texts array is in cause order, so texts[cause] is the expected text for causes 0 to 14.
    for (int cause = 0; cause <= 14; ++cause) {
        EXPECT_EQ(GetFileErrorText(cause), texts[cause]) << "cause " << cause;
    }
    // Negative causes and causes past 14 give an empty string.
    for (int cause : {-1, 15, 1000}) EXPECT_EQ(GetFileErrorText(cause), "") << "cause " << cause;
}

// Files on disk in a private temporary folder.
class DiskFileTest : public ::testing::Test {
  protected:
    test::TempDir dir;
};

// Longer than any internal read-ahead, so refills are crossed.
std::string FileContent(std::size_t size) {
    std::string bytes(size, '\0');
    // The i/251 term shifts the pattern every 251 bytes, so a block read from the wrong place
    // differs. For example, i = 251 gives (1757 + 1) & 0xFF = 222.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

TEST_F(DiskFileTest, ByteReadsFollowTheFileAndThePositionTracksThem) {
    const std::string bytes = FileContent(200000);
    int err = -1;
    auto file = DiskFileOpener().OpenRead(dir.Write("a.bin", bytes), err);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetLength(), bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The position is checked before each read, so it must advance by exactly one per byte
        // across read-ahead refills.
        ASSERT_EQ(file->GetPosition(), i);
        std::uint8_t byte = 0;
        ASSERT_EQ(file->Read(&byte, 1), 1u) << "at " << i;
        ASSERT_EQ(byte, static_cast<std::uint8_t>(bytes[i])) << "at " << i;
    }
    std::uint8_t byte = 0;
    // After the last byte a read returns 0 and the position stays at the file's length.
    EXPECT_EQ(file->Read(&byte, 1), 0u);
    EXPECT_EQ(file->GetPosition(), bytes.size());
}

TEST_F(DiskFileTest, EmptyFileHasLengthZero) {
    int err = -1;
    auto file = DiskFileOpener().OpenRead(dir.Write("empty.rom", ""), err);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetLength(), 0u);
    std::uint8_t byte = 0;
    EXPECT_EQ(file->Read(&byte, 1), 0u);
}

TEST_F(DiskFileTest, MissingFileOrFolderDoesNotOpen) {
    int err = 0;
    EXPECT_EQ(DiskFileOpener().OpenRead(dir / "missing.bin", err), nullptr);
    // A missing file and a missing parent folder both give an errno that maps to
    // kCauseFileNotFound.
    EXPECT_EQ(CauseFromErrno(err), kCauseFileNotFound);
    err = 0;
    EXPECT_EQ(DiskFileOpener().OpenRead((dir.Path() / "missing" / "x.bin").string(), err), nullptr);
    EXPECT_EQ(CauseFromErrno(err), kCauseFileNotFound);
    err = 0;
    const std::string plain = dir.Write("plain", "x");
    // Using a regular file as a folder in the path maps to kCauseBadPath.
    EXPECT_EQ(DiskFileOpener().OpenRead(plain + "/x.bin", err), nullptr);
    EXPECT_EQ(CauseFromErrno(err), kCauseBadPath);
    err = 0;
    EXPECT_EQ(DiskFileOpener().OpenRead(dir.Path().string(), err), nullptr);
    // Opening the folder itself is only required to fail with some nonzero errno.
    EXPECT_NE(err, 0);
}

// Paths are UTF-8 inside the program; on Windows no single ANSI code page
// holds all of these names, and the last is outside the 16-bit plane.
TEST_F(DiskFileTest, OpensFilesNamedInAnyScript) {
    // The last name is a character outside the 16-bit plane, which takes four bytes in UTF-8.
    for (const char8_t* name : {u8"Grüße.bin", u8"ゲーム.bin", u8"παιχνίδι.cfg", u8"\U0001F3AE.rom"}) {
        const fs::path path = dir.Path() / fs::path(name);
        std::ofstream(path, std::ios::binary) << "abc";
        const std::u8string u8 = path.u8string();
        // OpenRead takes UTF-8 in a std::string, so the char8_t units are copied byte for byte.
        const std::string utf8(u8.begin(), u8.end());
        int err = -1;
        auto file = DiskFileOpener().OpenRead(utf8, err);
        ASSERT_NE(file, nullptr) << utf8 << ": error " << err;
        EXPECT_EQ(file->GetLength(), 3u) << utf8;
        EXPECT_EQ(ReadWholeFile(utf8), "abc") << utf8;
    }
}

TEST_F(DiskFileTest, ReadWholeFileReturnsEveryByteOrThrows) {
    std::string bytes = FileContent(150000);
    // The zero byte checks that the result is not cut short at a NUL.
    bytes[10] = '\0';  // a zero byte is content like any other
    EXPECT_EQ(ReadWholeFile(dir.Write("w.cfg", bytes)), bytes);
    try {
        ReadWholeFile(dir / "none.cfg");
        FAIL() << "missing file did not throw";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Cause(), kCauseFileNotFound);
        EXPECT_EQ(e.OsError(), ENOENT);
        // FileError carries the path as given, the raw errno and the mapped cause.
        EXPECT_EQ(e.Path(), dir / "none.cfg");
    }
}

TEST_F(DiskFileTest, ReadFileHeadStopsAtItsLimitAndTellsTheWholeLength) {
    const std::string bytes = FileContent(200000);
    const std::string path = dir.Write("long.rom", bytes);
    struct Case {
        std::size_t limit;
        std::size_t got;
    };
    // A limit of 0 gives an empty head. A limit of 300000 is past the end and gives all 200000
    // bytes. In every case the length out-parameter reports the whole file's size.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{132001, 132001}, Case{300000, 200000}}) {
        std::uint64_t length = 0;
        EXPECT_EQ(ReadFileHead(path, c.limit, length), bytes.substr(0, c.got)) << c.limit;
        EXPECT_EQ(length, bytes.size());
    }
}

}  // namespace
}  // namespace kw
