#pragma once

// The operating system's file calls under the disk file layer; one source
// file per platform implements them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kw {

// The error of a path that exists but is not a regular file or folder (a
// FIFO, device or socket). Outside the range of errno values.
inline constexpr int kErrnoNotRegular = 0x10000;

}  // namespace kw

namespace kw::file_os {

// A descriptor on POSIX, a HANDLE on Windows.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

// Opens an existing regular file for reading, never waiting for a writer;
// kNoHandle with `err` (an errno value; EISDIR for a folder, kErrnoNotRegular
// for anything else that is not a regular file) on failure.
Handle OpenRead(const std::string& path, int& err);
// Bytes read (0 at the end of the file), or -1 with `err`.
std::ptrdiff_t Read(Handle file, void* buffer, std::size_t count, int& err);
// 0, or the errno value of the failure.
int Length(Handle file, std::uint64_t& length);
void Close(Handle file);

// The errno value for the last failed system call of this thread (on Windows
// the closest match to GetLastError).
int LastErrno();

}  // namespace kw::file_os
