#include "platform/terminal.h"

#include <unistd.h>

namespace kw {

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

}  // namespace kw
