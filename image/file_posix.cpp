/*
 * Implements the file_os calls over POSIX descriptors, returning the descriptor as the handle and
 * reporting failures as errno values rather than throwing.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_os.h"

namespace kw::file_os {

Handle OpenRead(const std::string& path, int& err) {
    // O_CLOEXEC keeps the descriptor from passing to programs this process executes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return kNoHandle;
    }
    struct stat st {};
    // Opening a directory read-only can succeed, so fstat is needed to reject it. errno is read
    // before close, which could change it.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return kNoHandle;
    }
    return fd;
}

std::ptrdiff_t Read(Handle file, void* buffer, std::size_t count, int& err) {
    // A read interrupted by a signal is retried, so EINTR never reaches the caller.
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(file), buffer, count);
        if (n >= 0) return n;
        if (errno != EINTR) {
            err = errno;
            return -1;
        }
    }
}

int Length(Handle file, std::uint64_t& length) {
    struct stat st {};
    if (::fstat(static_cast<int>(file), &st) != 0) return errno;
    length = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

void Close(Handle file) { ::close(static_cast<int>(file)); }

int LastErrno() { return errno; }

}  // namespace kw::file_os
