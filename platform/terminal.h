#pragma once

#include <cstdio>

namespace kw {

// Whether `stream` is an interactive terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

}  // namespace kw
