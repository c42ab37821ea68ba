/*
 * Writes to a temporary file named from the target, process id and tick count, flushes it and
 * moves it over the target with write-through. On failure it deletes the temporary file and
 * returns the failing step's error in errno form from file_os::LastErrno.
 */
#include <windows.h>

#include <string>

#include "atomic_write.h"
#include "image/file_os.h"
#include "image/wide_text_win32.h"

namespace kw::cli {

int WriteFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const std::string temp = path + ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(::GetTickCount64());
    const std::wstring wideTemp = win32::Widen(temp);
    // CREATE_NEW fails instead of reusing an existing name, and share mode 0 keeps other handles
    // out while writing.
    const HANDLE file = ::CreateFileW(wideTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file_os::LastErrno();

    int err = 0;
    std::size_t done = 0;
    while (done < size && err == 0) {
        const std::size_t left = size - done;
        // WriteFile takes a DWORD count, so larger sizes go in pieces of at most MAXDWORD.
        const DWORD want = left > MAXDWORD ? MAXDWORD : static_cast<DWORD>(left);
        DWORD n = 0;
        if (::WriteFile(file, data + done, want, &n, nullptr))
            done += n;
        else
            err = file_os::LastErrno();
    }
    if (err == 0 && !::FlushFileBuffers(file)) err = file_os::LastErrno();
    if (!::CloseHandle(file) && err == 0) err = file_os::LastErrno();
    if (err == 0 && !::MoveFileExW(wideTemp.c_str(), win32::Widen(path).c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        err = file_os::LastErrno();
    if (err != 0) ::DeleteFileW(wideTemp.c_str());
    return err;
}

}  // namespace kw::cli
