/*
 * Opens files for reading, turns OS failures into FileError with a cause code and text, and reads
 * a file's head or all of it. DiskFileOpener yields a buffered DiskFile over file_os handles, and
 * MemoryFile can fail at a chosen byte. ReadFileHead works through any FileOpener: it opens the
 * file, takes its length first, then reads chunks up to the limit.
 */
#include "file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/file_os.h"

namespace kw {

int CauseFromErrno(int err) {
    switch (err) {
        case ENOENT:
            return kCauseFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kCauseBadPath;
        case EMFILE:
        case ENFILE:
            return kCauseTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        // kErrnoNotRegular is grouped with the permission errors, so a non-regular file gets the
        // access-denied cause.
        case kErrnoNotRegular:
            return kCauseAccessDenied;
        case EBADF:
            return kCauseInvalidFile;
        case EIO:
            return kCauseHardIO;
#ifdef EDQUOT  // no disk quotas on Windows
        // Where EDQUOT exists, an exceeded quota falls through to the disk-full cause.
        case EDQUOT:
#endif
        case ENOSPC:
            return kCauseDiskFull;
        default:
            // Any errno not listed, 0 included, maps to the generic cause.
            return kCauseGeneric;
    }
}

std::string OsFileErrorText(int err) {
    return err == kErrnoNotRegular ? "not a regular file" : std::strerror(err);
}

FileError::FileError(int cause, int osError, const std::string& path)
    : std::runtime_error(path + ": " + (osError ? OsFileErrorText(osError) : "file error")),
      m_cause(cause),
      m_osError(osError),
      m_path(path) {}

namespace {

// Reads through a 64 KiB buffer, but a failing read() is reported at the byte
// the caller asked for: bytes before it are still delivered first.
class DiskFile : public File {
  public:
    DiskFile(file_os::Handle file, std::string path) : m_file(file), m_path(std::move(path)) {}
    ~DiskFile() override { file_os::Close(m_file); }
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    std::uint64_t GetLength() override {
        std::uint64_t length = 0;
        // A failed length query throws with this file's path rather than returning 0.
        if (const int err = file_os::Length(m_file, length)) Fail(err);
        return length;
    }

    std::uint64_t GetPosition() override { return m_pos; }

    std::size_t Read(void* buffer, std::size_t count) override {
        auto* out = static_cast<unsigned char*>(buffer);
        std::size_t done = 0;
        while (done < count) {
            // Refill is tried only when the buffer is drained. done == 0 tells it whether it may
            // throw without losing bytes already copied into the caller's buffer.
            if (m_head == m_tail && !Refill(done == 0)) break;
            // Takes the smaller of what is still asked for and what the buffer holds, so one call
            // can span refills. If each fill returns 65536 bytes, a 100000-byte request takes
            // 65536 and then 34464.
            std::size_t n = std::min(count - done, m_tail - m_head);
            std::memcpy(out + done, m_buf + m_head, n);
            m_head += n;
            m_pos += n;
            done += n;
        }
        return done;
    }

  private:
    // False at the end of the file, or when a read fails after some bytes were
    // already delivered (the failure then surfaces on the next call).
    bool Refill(bool nothingDelivered) {
        // Emptying the buffer first means a failed or zero read leaves m_head == m_tail, so the
        // next Read tries the OS again.
        m_head = m_tail = 0;
        int err = 0;
        const std::ptrdiff_t n = file_os::Read(m_file, m_buf, sizeof m_buf, err);
        if (n > 0) {
            m_tail = static_cast<std::size_t>(n);
            return true;
        }
        // A zero-byte read, the end of the file, never throws.
        if (n < 0 && nothingDelivered) Fail(err);
        return false;
    }

    [[noreturn]] void Fail(int err) { throw FileError(CauseFromErrno(err), err, m_path); }

    file_os::Handle m_file;
    std::string m_path;
    std::uint64_t m_pos = 0;
    unsigned char m_buf[65536];
    std::size_t m_head = 0;
    std::size_t m_tail = 0;
};

}  // namespace

std::unique_ptr<File> DiskFileOpener::OpenRead(const std::string& path, int& err) const {
    const file_os::Handle file = file_os::OpenRead(path, err);
    if (file == file_os::kNoHandle) return nullptr;
    // Cleared on success so the caller never sees a stale error.
    err = 0;
    return std::make_unique<DiskFile>(file, path);
}

std::uint64_t MemoryFile::GetLength() {
    // A simulated failure has no OS error, hence osError 0.
    if (m_failLengthCause != 0) throw FileError(m_failLengthCause, 0, "memory");
    return m_bytes.size();
}

std::size_t MemoryFile::Read(void* buffer, std::size_t count) {
    if (m_pos >= m_bytes.size()) return 0;
    // m_pos is below the size here, so it fits a size_t (32 bits in WebAssembly).
    const std::size_t pos = static_cast<std::size_t>(m_pos);
    std::size_t n = std::min(count, m_bytes.size() - pos);
    // For example, with size 100, m_pos 10, count 8 and m_failAt 14, n is 8 and 14 lies in
    // [10,18). So 4 bytes are returned, and the next call starts at 14 and throws.
    if (m_failAt >= m_pos && m_failAt < m_pos + n) {
        if (m_failAt == m_pos) throw FileError(m_failCause, 0, "memory");
        // Deliver up to the failing byte; fail on the next call.
        n = static_cast<std::size_t>(m_failAt) - pos;
    }
    std::memcpy(buffer, m_bytes.data() + pos, n);
    m_pos += n;
    return n;
}

std::string ReadFileHead(const std::string& path, std::size_t limit, std::uint64_t& length) {
    return ReadFileHead(DiskFileOpener(), path, limit, length);
}

std::string ReadFileHead(const FileOpener& opener, const std::string& path, std::size_t limit,
                         std::uint64_t& length) {
    int err = 0;
    auto file = opener.OpenRead(path, err);
    // A null file is reported through the same errno mapping as a failed read.
    if (!file) throw FileError(CauseFromErrno(err), err, path);
    // The length is taken before any read, so it is returned even when limit is 0 and nothing is
    // read.
    length = file->GetLength();
    std::string text;
    char chunk[65536];
    while (text.size() < limit) {
        // Each read asks for no more than the bytes still allowed, so text never grows past limit.
        const std::size_t n = file->Read(chunk, std::min(sizeof chunk, limit - text.size()));
        if (n == 0) break;
        text.append(chunk, n);
    }
    return text;
}

std::string ReadWholeFile(const std::string& path) {
    std::uint64_t length = 0;
    // SIZE_MAX lifts the limit, so reading stops only when Read returns 0 or throws.
    return ReadFileHead(path, SIZE_MAX, length);
}

}  // namespace kw
