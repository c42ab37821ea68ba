/*
 * Classifies a path as folder, regular file, pipe, device or other, and checks read access and
 * whether two paths name one file. Each query opens a handle with CreateFileW, asks about it and
 * closes it at once. Failures come back as errno values through file_os::LastErrno.
 */
#include <windows.h>

#include "platform/file_kind.h"
#include "platform/file_os.h"
#include "platform/wide_text.h"

namespace kw {

namespace {

// Opened for its attributes only: no read access needed, folders included.
HANDLE OpenForQuery(const std::string& path) {
    // Backup semantics let a folder be opened. Sharing every access lets a file already open
    // elsewhere still be queried.
    return ::CreateFileW(win32::Widen(path).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

// `err` is set only when the open fails. Any path that cannot be opened, locked or denied as well
// as absent, is reported as kMissing.
FileKind KindOf(const std::string& path, int& err) {
    const HANDLE file = OpenForQuery(path);
    if (file == INVALID_HANDLE_VALUE) {
        err = file_os::LastErrno();
        return FileKind::kMissing;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD type = ::GetFileType(file);
    const bool folder = type == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
                        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ::CloseHandle(file);
    switch (type) {
        case FILE_TYPE_DISK:
            return folder ? FileKind::kFolder : FileKind::kRegular;
        case FILE_TYPE_PIPE:
            return FileKind::kFifo;
        case FILE_TYPE_CHAR:
            return FileKind::kDevice;
        default:
            return FileKind::kOther;
    }
}

// Returns 0 when a read open succeeds. A file opened elsewhere without read sharing counts as not
// readable.
int ReadAccess(const std::string& path) {
    const HANDLE file = ::CreateFileW(win32::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file_os::LastErrno();
    ::CloseHandle(file);
    return 0;
}

// Two paths are the same file when they share both volume serial number and file index. If either
// cannot be opened or queried, the answer is false, so two missing paths never match.
bool SameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION ia{};
    BY_HANDLE_FILE_INFORMATION ib{};
    const HANDLE fa = OpenForQuery(a);
    const HANDLE fb = OpenForQuery(b);
    const bool known = fa != INVALID_HANDLE_VALUE && fb != INVALID_HANDLE_VALUE &&
                       ::GetFileInformationByHandle(fa, &ia) &&
                       ::GetFileInformationByHandle(fb, &ib);
    if (fa != INVALID_HANDLE_VALUE) ::CloseHandle(fa);
    if (fb != INVALID_HANDLE_VALUE) ::CloseHandle(fb);
    return known && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace kw
