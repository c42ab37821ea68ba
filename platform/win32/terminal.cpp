/*
 * Answers terminal questions through the console. The stream's C descriptor leads to its Windows
 * handle, and the visible window of the screen buffer gives the size. A redirected stream has no
 * console buffer and gives 0.
 */
#include "platform/terminal.h"

#include <io.h>
#include <windows.h>

namespace kw {

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

int TerminalWindowColumns(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(handle, &info)) return 0;
    // The window's bounds are inclusive: Left 0 and Right 119 give 120 columns.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

int TerminalWindowRows(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(handle, &info)) return 0;
    return info.srWindow.Bottom - info.srWindow.Top + 1;
}

}  // namespace kw
