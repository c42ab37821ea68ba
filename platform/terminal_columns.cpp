#include <cstdlib>

#include "platform/terminal.h"

namespace kw {

namespace {

constexpr int kDefaultColumns = 80;

}  // namespace

int TerminalColumns(std::FILE* stream) {
    if (const int window = TerminalWindowColumns(stream); window > 0) return window;
    // Where the terminal does not tell its size (a serial console), the user can.
    if (const char* columns = std::getenv("COLUMNS")) {
        const long value = std::strtol(columns, nullptr, 10);
        if (value > 0 && value < 10000) return static_cast<int>(value);
    }
    return kDefaultColumns;
}

}  // namespace kw
