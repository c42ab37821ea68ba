#pragma once

#include <string>

namespace kw::win32 {

// The running program file's full path, as the system reports it.
std::wstring ProgramPath();
// Its folder, without a trailing backslash.
std::wstring ProgramFolder();

}  // namespace kw::win32
