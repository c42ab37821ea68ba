/*
 * Writes to a unique temporary file beside the target, gives it the mode a new file would get,
 * syncs it and renames it over the target. On any failure it unlinks the temporary file and
 * returns the first errno.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "atomic_write.h"

namespace kw::cli {

int WriteFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::vector<char> temp(path.begin(), path.end());
    const std::string suffix = ".tmp-XXXXXX";
    temp.insert(temp.end(), suffix.begin(), suffix.end());
    temp.push_back('\0');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;

    int err = 0;
    std::size_t done = 0;
    // Continues after partial writes and retries calls interrupted by a signal.
    while (done < size && err == 0) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            err = errno;
    }
    // mkostemp creates 0600; an image is an ordinary user file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // umask can only be read by setting it, hence the set and restore above; with a mask of 022
    // the file gets 0644.
    if (err == 0 && ::fchmod(fd, 0666 & ~mask) != 0) err = errno;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && std::rename(temp.data(), path.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(temp.data());
    return err;
}

}  // namespace kw::cli
