#include <windows.h>

#include <cerrno>

#include "platform/file_os.h"
#include "platform/wide_text.h"

namespace kw::file_os {
namespace {

// The errno value whose cause matches what the Windows error means.
int ErrnoFromWin32(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_NOT_READY:
            return EIO;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EINVAL;
    }
}

HANDLE Native(Handle file) { return reinterpret_cast<HANDLE>(file); }

// Windows says "path not found" both for a missing folder and for a file used
// as one; tell them apart as POSIX does (ENOENT, ENOTDIR) by the nearest
// ancestor that exists.
int PathNotFoundErrno(const std::string& path) {
    std::string ancestor = path;
    for (;;) {
        const auto cut = ancestor.find_last_of("\\/");
        if (cut == std::string::npos || cut == 0) return ENOENT;
        ancestor.resize(cut);
        const DWORD attributes = ::GetFileAttributesW(win32::Widen(ancestor).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES)
            return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ENOENT : ENOTDIR;
    }
}

}  // namespace

Handle OpenRead(const std::string& path, int& err) {
    const std::wstring widePath = win32::Widen(path);
    const HANDLE file = ::CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        const int openErr =
            error == ERROR_PATH_NOT_FOUND ? PathNotFoundErrno(path) : ErrnoFromWin32(error);
        // Opening a folder is refused as access denied; say what it is.
        const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
        const bool folder =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        err = folder ? EISDIR : openErr;
        return kNoHandle;
    }
    // A pipe, console or device name (NUL, COM1) opens like a file but might
    // never end.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        err = kErrnoNotRegular;
        return kNoHandle;
    }
    return reinterpret_cast<Handle>(file);
}

std::ptrdiff_t Read(Handle file, void* buffer, std::size_t count, int& err) {
    const DWORD want = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
    DWORD got = 0;
    if (!::ReadFile(Native(file), buffer, want, &got, nullptr)) {
        err = LastErrno();
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

int Length(Handle file, std::uint64_t& length) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(Native(file), &size)) return LastErrno();
    length = static_cast<std::uint64_t>(size.QuadPart);
    return 0;
}

void Close(Handle file) { ::CloseHandle(Native(file)); }

int LastErrno() { return ErrnoFromWin32(::GetLastError()); }

}  // namespace kw::file_os
