#pragma once

#include <string>
#include <vector>

namespace kw {

// The command line's arguments as UTF-8, the program's name first. On Windows
// they are read again as UTF-16, because `argv` there is in the ANSI code
// page, which cannot name every file.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace kw
