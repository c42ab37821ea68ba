#pragma once

#include <string>

namespace kw {

// The system's text of an OS error code (errno, or GetLastError on Windows).
std::string OsErrorText(int osError);

}  // namespace kw
