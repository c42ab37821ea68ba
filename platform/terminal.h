#pragma once

#include <cstdio>

namespace kw {

// Whether `stream` is an interactive terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

// The width in columns of the window of the terminal `stream` writes to;
// 0 when it has none or does not tell.
int TerminalWindowColumns(std::FILE* stream);

// The width to fit lines to on `stream`: its window's, else COLUMNS, else 80.
int TerminalColumns(std::FILE* stream);

// The height in rows of the window of the terminal `stream` writes to; 0
// when it has none or does not tell.
int TerminalWindowRows(std::FILE* stream);

// The rows that `stream` shows at once: its window's, else LINES, else 24.
int TerminalRows(std::FILE* stream);

}  // namespace kw
