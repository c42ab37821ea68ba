/*
 * Reports whether a stream is a terminal and reads its window size from the descriptor with the
 * TIOCGWINSZ ioctl. A failed ioctl gives 0, which TerminalColumns and TerminalRows replace with
 * COLUMNS, LINES or a default.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace kw {

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

int TerminalWindowColumns(std::FILE* stream) {
    struct winsize size {};
    if (::ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

int TerminalWindowRows(std::FILE* stream) {
    struct winsize size {};
    if (::ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

}  // namespace kw
