#include <cstdlib>

#include "platform/terminal.h"

namespace kw {

namespace {

constexpr int kDefaultColumns = 80;
constexpr int kDefaultRows = 24;

// A size the user set in `variable`, for a terminal that does not tell its
// own (a serial console); 0 when unset or absurd.
int SizeFromVariable(const char* variable) {
    const char* text = std::getenv(variable);
    if (text == nullptr) return 0;
    const long value = std::strtol(text, nullptr, 10);
    return value > 0 && value < 10000 ? static_cast<int>(value) : 0;
}

int SizeOf(int window, const char* variable, int fallback) {
    if (window > 0) return window;
    if (const int set = SizeFromVariable(variable); set > 0) return set;
    return fallback;
}

}  // namespace

int TerminalColumns(std::FILE* stream) {
    return SizeOf(TerminalWindowColumns(stream), "COLUMNS", kDefaultColumns);
}

int TerminalRows(std::FILE* stream) {
    return SizeOf(TerminalWindowRows(stream), "LINES", kDefaultRows);
}

}  // namespace kw
