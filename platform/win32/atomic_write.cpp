/*
 * Writes an output image to standard output, to a character device in place, or to a disk file.
 * For a disk file it writes a uniquely named temporary sibling, flushes and closes it, then
 * renames it over the target, so the target changes in one step. WriteOutputFile resolves a
 * symbolic link, refuses folders, opens the existing target to learn its type, and picks the path.
 * ReplaceFile carries the replaced file's mode-like attributes over. Every result is an errno
 * value, 0 on success.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/atomic_write.h"
#include "platform/file_os.h"
#include "platform/wide_text.h"

namespace kw {

namespace {

int WriteAll(HANDLE file, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t left = size - done;
        // WriteFile takes a DWORD count, so a larger buffer goes out in chunks of at most MAXDWORD
        // bytes.
        const DWORD want = left > MAXDWORD ? MAXDWORD : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!::WriteFile(file, data + done, want, &n, nullptr)) return file_os::LastErrno();
        done += n;
    }
    return 0;
}

// Opens an existing `path` for writing, without creating or truncating it.
HANDLE OpenExisting(const std::string& path) {
    // No read access is asked for; the handle only serves GetFileType, so a device such as NUL can
    // be told from a disk file.
    return ::CreateFileW(win32::Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The file a symbolic link at `path` leads to; `path` itself otherwise.
std::string FollowLink(const std::string& path) {
    const std::wstring widePath = win32::Widen(path);
    const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return path;
    const HANDLE file = ::CreateFileW(widePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return path;
    // MAX_PATH * 4 wide characters leave room for long and \\?\-prefixed final paths.
    wchar_t target[MAX_PATH * 4];
    const DWORD n = ::GetFinalPathNameByHandleW(file, target, MAX_PATH * 4, FILE_NAME_NORMALIZED);
    ::CloseHandle(file);
    // A result of 0 or one at least the buffer's size means failure or truncation, and the link's
    // own path is kept.
    return n > 0 && n < MAX_PATH * 4 ? win32::Narrow(std::wstring_view(target, n)) : path;
}

constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// `attributes` are those of the file replaced, INVALID_FILE_ATTRIBUTES when
// there is none.
int ReplaceFile(const std::string& path, DWORD attributes, const std::uint8_t* data,
                std::size_t size) {
    // The process id and tick count make the name unlikely to clash with another run's temporary
    // file. CREATE_NEW fails rather than reuse one that exists.
    const std::string temp = path + ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(::GetTickCount64());
    const std::wstring wideTemp = win32::Widen(temp);
    const std::wstring widePath = win32::Widen(path);
    const HANDLE file = ::CreateFileW(wideTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file_os::LastErrno();
    int err = WriteAll(file, data, size);
    // The data is flushed to disk before the rename, so the name never points at a file whose
    // contents are still only cached.
    if (err == 0 && !::FlushFileBuffers(file)) err = file_os::LastErrno();
    if (!::CloseHandle(file) && err == 0) err = file_os::LastErrno();
    // MoveFileEx refuses to replace a read-only file, as it should.
    if (err == 0 && !::MoveFileExW(wideTemp.c_str(), widePath.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        err = file_os::LastErrno();
    // The attributes that stand for a mode: the replaced file's are kept.
    if (err == 0 && attributes != INVALID_FILE_ATTRIBUTES && (attributes & kKeptAttributes) != 0)
        ::SetFileAttributesW(widePath.c_str(), attributes & kKeptAttributes);
    // On any failure, including a refused rename, the temporary file is removed. After a
    // successful move the name no longer exists, so nothing is deleted.
    if (err != 0) ::DeleteFileW(wideTemp.c_str());
    return err;
}

}  // namespace

// "-" is the command line's name for standard output.
bool IsStandardOutput(const std::string& path) { return path == "-"; }

int WriteOutputFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    if (IsStandardOutput(path)) {
        std::fflush(stdout);
        // Binary mode stops the C runtime from turning each 0x0A byte of the image into 0x0D 0x0A.
        _setmode(_fileno(stdout), _O_BINARY);
        return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0 ? 0 : EIO;
    }
    // The link's target is replaced rather than the link, so the link stays in place.
    const std::string target = FollowLink(path);
    const DWORD attributes = ::GetFileAttributesW(win32::Widen(target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return EISDIR;
    const HANDLE existing = OpenExisting(target);
    if (existing == INVALID_HANDLE_VALUE) {
        const int err = file_os::LastErrno();
        // A missing target is created through the same temporary-and-rename path, with no
        // attributes to keep.
        return err == ENOENT ? ReplaceFile(target, INVALID_FILE_ATTRIBUTES, data, size) : err;
    }
    int err = 0;
    switch (::GetFileType(existing)) {
        case FILE_TYPE_CHAR:  // NUL, CON: written as they are
            err = WriteAll(existing, data, size);
            ::CloseHandle(existing);
            return err;
        case FILE_TYPE_DISK:
            ::CloseHandle(existing);
            return ReplaceFile(target, attributes, data, size);
        // Pipes and other types are refused, since they cannot be replaced by a rename.
        default:
            ::CloseHandle(existing);
            return kErrnoNotRegular;
    }
}

}  // namespace kw
