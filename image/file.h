#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/file_os.h"

namespace kw {

// Cause codes of a failed file operation; GetFileErrorText gives their texts.
enum FileErrorCause : int {
    kCauseNone = 0,
    kCauseGeneric = 1,
    kCauseFileNotFound = 2,
    kCauseBadPath = 3,
    kCauseTooManyOpenFiles = 4,
    kCauseAccessDenied = 5,
    kCauseInvalidFile = 6,
    kCauseHardIO = 10,
    kCauseDiskFull = 13,
    kCauseEndOfFile = 14,
};

// Maps an errno value (or kErrnoNotRegular) to the cause code the user is shown.
int CauseFromErrno(int err);

// The system's text of an errno value; "not a regular file" for
// kErrnoNotRegular.
std::string OsFileErrorText(int err);

// Raised by a failed read, length or position query.
class FileError : public std::runtime_error {
  public:
    FileError(int cause, int osError, const std::string& path);
    int Cause() const { return m_cause; }
    int OsError() const { return m_osError; }  // errno or kErrnoNotRegular; 0 when not from the OS
    const std::string& Path() const { return m_path; }

  private:
    int m_cause;
    int m_osError;
    std::string m_path;
};

// A file open for reading: the three operations the image builder needs plus a
// bulk read for the configuration reader.
class File {
  public:
    virtual ~File() = default;
    virtual std::uint64_t GetLength() = 0;
    virtual std::uint64_t GetPosition() = 0;
    // Reads up to `count` bytes at the current position; returns how many were
    // read (0 at the end of the file). Throws FileError on failure.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
};

// Opens files by path; the seam through which tests substitute files.
class FileOpener {
  public:
    virtual ~FileOpener() = default;
    // nullptr when the file cannot be opened; `err` receives errno then.
    virtual std::unique_ptr<File> OpenRead(const std::string& path, int& err) const = 0;
};

// Regular files on disk, read through a small buffer.
class DiskFileOpener : public FileOpener {
  public:
    std::unique_ptr<File> OpenRead(const std::string& path, int& err) const override;
};

// An in-memory file whose reads can be made to fail at a chosen byte.
class MemoryFile : public File {
  public:
    explicit MemoryFile(std::string bytes) : m_bytes(std::move(bytes)) {}
    // The read that would deliver byte `offset` throws FileError(cause).
    void FailReadAt(std::uint64_t offset, int cause) {
        m_failAt = offset;
        m_failCause = cause;
    }
    void FailLengthQuery(int cause) { m_failLengthCause = cause; }

    std::uint64_t GetLength() override;
    std::uint64_t GetPosition() override { return m_pos; }
    std::size_t Read(void* buffer, std::size_t count) override;

  private:
    std::string m_bytes;
    std::uint64_t m_pos = 0;
    std::uint64_t m_failAt = UINT64_MAX;
    int m_failCause = 0;
    int m_failLengthCause = 0;
};

// Reads a whole file from disk; throws FileError. Used by the command line.
std::string ReadWholeFile(const std::string& path);

// Reads at most `limit` bytes from the start of a file on disk; throws
// FileError. `length` receives the file's whole length.
std::string ReadFileHead(const std::string& path, std::size_t limit, std::uint64_t& length);
// The same through `opener`.
std::string ReadFileHead(const FileOpener& opener, const std::string& path, std::size_t limit,
                         std::uint64_t& length);

}  // namespace kw
