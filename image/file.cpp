#include "file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
            return kCauseAccessDenied;
        case EBADF:
            return kCauseInvalidFile;
        case EIO:
            return kCauseHardIO;
        case ENOSPC:
        case EDQUOT:
            return kCauseDiskFull;
        default:
            return kCauseGeneric;
    }
}

FileError::FileError(int cause, int osError, const std::string& path)
    : std::runtime_error(path + ": " + (osError ? std::strerror(osError) : "file error")),
      m_cause(cause),
      m_osError(osError),
      m_path(path) {}

namespace {

// Reads through a 64 KiB buffer, but a failing read() is reported at the byte
// the caller asked for: bytes before it are still delivered first.
class DiskFile : public File {
  public:
    DiskFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    ~DiskFile() override { ::close(m_fd); }
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    std::uint64_t GetLength() override {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) Fail(errno);
        return static_cast<std::uint64_t>(st.st_size);
    }

    std::uint64_t GetPosition() override { return m_pos; }

    std::size_t Read(void* buffer, std::size_t count) override {
        auto* out = static_cast<unsigned char*>(buffer);
        std::size_t done = 0;
        while (done < count) {
            if (m_head == m_tail && !Refill(done == 0)) break;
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
        m_head = m_tail = 0;
        for (;;) {
            ssize_t n = ::read(m_fd, m_buf, sizeof m_buf);
            if (n > 0) {
                m_tail = static_cast<std::size_t>(n);
                return true;
            }
            if (n == 0) return false;
            if (errno == EINTR) continue;
            if (nothingDelivered) Fail(errno);
            return false;
        }
    }

    [[noreturn]] void Fail(int err) { throw FileError(CauseFromErrno(err), err, m_path); }

    int m_fd;
    std::string m_path;
    std::uint64_t m_pos = 0;
    unsigned char m_buf[65536];
    std::size_t m_head = 0;
    std::size_t m_tail = 0;
};

}  // namespace

std::unique_ptr<File> DiskFileOpener::OpenRead(const std::string& path, int& err) const {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return nullptr;
    }
    err = 0;
    return std::make_unique<DiskFile>(fd, path);
}

std::uint64_t MemoryFile::GetLength() {
    if (m_failLengthCause != 0) throw FileError(m_failLengthCause, 0, "memory");
    return m_bytes.size();
}

std::size_t MemoryFile::Read(void* buffer, std::size_t count) {
    if (m_pos >= m_bytes.size()) return 0;
    std::size_t n = std::min<std::size_t>(count, m_bytes.size() - m_pos);
    if (m_failAt >= m_pos && m_failAt < m_pos + n) {
        if (m_failAt == m_pos) throw FileError(m_failCause, 0, "memory");
        n = m_failAt - m_pos;  // deliver up to the failing byte; fail on the next call
    }
    std::memcpy(buffer, m_bytes.data() + m_pos, n);
    m_pos += n;
    return n;
}

std::string ReadWholeFile(const std::string& path) {
    int err = 0;
    auto file = DiskFileOpener().OpenRead(path, err);
    if (!file) throw FileError(CauseFromErrno(err), err, path);
    std::string text;
    char chunk[65536];
    while (std::size_t n = file->Read(chunk, sizeof chunk)) text.append(chunk, n);
    return text;
}

}  // namespace kw
