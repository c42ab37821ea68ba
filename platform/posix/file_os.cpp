#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_os.h"

namespace kw::file_os {

Handle OpenRead(const std::string& path, int& err) {
    // O_NONBLOCK: a FIFO would otherwise block the open until a writer comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        err = errno;
        // A socket refuses the open itself, with a cause that misleads.
        if (err == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            err = kErrnoNotRegular;
        return kNoHandle;
    }
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (S_ISDIR(st.st_mode)) {
        err = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        err = kErrnoNotRegular;  // a FIFO, device or socket: it might never end
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
        err = errno;
    }
    ::close(fd);
    return kNoHandle;
}

std::ptrdiff_t Read(Handle file, void* buffer, std::size_t count, int& err) {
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
