#include "platform/terminal.h"

#include <io.h>

namespace kw {

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

}  // namespace kw
