/*
 * Rebuilds the arguments from the UTF-16 command line and converts each to UTF-8.
 */
#include <windows.h>
// windows.h first
#include <shellapi.h>

#include "platform/wide_text.h"
#include "platform/utf8_arguments.h"

namespace kw {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // When the command line cannot be split, the ANSI argv is used as it is.
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(win32::Narrow(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

}  // namespace kw
