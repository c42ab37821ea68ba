/*
 * Maps an errno value to text through the C library's strerror.
 */
#include "platform/os_error_text.h"

#include <cstring>

namespace kw {

std::string OsErrorText(int osError) { return std::strerror(osError); }

}  // namespace kw
