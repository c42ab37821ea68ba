#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/file_os.h"

namespace kw {

namespace {

// Links followed before giving up, as the kernel does (ELOOP).
constexpr int kMaxLinkHops = 40;

int WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            return errno;
    }
    return 0;
}

// The path that a chain of symlinks at `path` ends in; `path` itself when it
// is no link, and the missing target when the last link dangles.
int FollowLinks(std::string path, std::string& target) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 && errno != ENOENT) return errno;
        if (!S_ISLNK(st.st_mode)) {  // also a path that does not exist (st zeroed)
            target = path;
            return 0;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
        if (n < 0) return errno;
        const std::string to(link, static_cast<std::size_t>(n));
        if (to.empty()) return ENOENT;
        const auto slash = path.find_last_of('/');
        path =
            to.front() == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    return ELOOP;
}

// Without O_CREAT or O_TRUNC: the device node stays as it is. O_NONBLOCK
// keeps a terminal's modem lines from holding the open.
int WriteToDevice(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    const int flags = ::fcntl(fd, F_GETFL);
    int err = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? 0 : errno;
    if (err == 0) err = WriteAll(fd, data, size);
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

// `replaced` is the file found at `path`, nullptr when there is none.
int ReplaceFile(const std::string& path, const struct stat* replaced, const std::uint8_t* data,
                std::size_t size) {
    std::vector<char> temp(path.begin(), path.end());
    const std::string suffix = ".tmp-XXXXXX";
    temp.insert(temp.end(), suffix.begin(), suffix.end());
    temp.push_back('\0');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;

    int err = WriteAll(fd, data, size);
    // mkostemp creates 0600: a new image is an ordinary user file, a
    // replaced one keeps what it had.
    mode_t mode = 0;
    if (replaced) {
        mode = replaced->st_mode & 07777;
        // Only root may give a file away; anyone else keeps it as theirs.
        if (::fchown(fd, replaced->st_uid, replaced->st_gid) != 0) mode &= 0777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && std::rename(temp.data(), path.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(temp.data());
    return err;
}

}  // namespace

bool IsStandardOutput(const std::string& path) { return path == "-" || path == "/dev/stdout"; }

int WriteOutputFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    if (IsStandardOutput(path)) {
        std::fflush(stdout);
        return WriteAll(STDOUT_FILENO, data, size);
    }
    std::string target;
    if (const int err = FollowLinks(path, target)) return err;
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) return errno;
        return ReplaceFile(target, nullptr, data, size);
    }
    if (S_ISCHR(st.st_mode)) return WriteToDevice(target, data, size);
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return kErrnoNotRegular;
    // Renaming over a file needs only the folder's permission: ask the file's.
    if (::access(target.c_str(), W_OK) != 0) return errno;
    return ReplaceFile(target, &st, data, size);
}

}  // namespace kw
