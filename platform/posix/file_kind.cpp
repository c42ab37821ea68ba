/*
 * POSIX answers to what a path names, whether it can be read, and whether two paths are one file,
 * each found by stat or access with links followed.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_kind.h"

namespace kw {

FileKind KindOf(const std::string& path, int& err) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        err = errno;
        return FileKind::kMissing;
    }
    if (S_ISREG(st.st_mode)) return FileKind::kRegular;
    if (S_ISDIR(st.st_mode)) return FileKind::kFolder;
    if (S_ISFIFO(st.st_mode)) return FileKind::kFifo;
    // Block devices count as devices too, beside character devices.
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return FileKind::kDevice;
    if (S_ISSOCK(st.st_mode)) return FileKind::kSocket;
    return FileKind::kOther;
}

int ReadAccess(const std::string& path) { return ::access(path.c_str(), R_OK) == 0 ? 0 : errno; }

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    // If either stat fails, as for a missing path, the answer is false.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace kw
