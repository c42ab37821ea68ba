/*
 * Turns a Windows error code into the system's message text, without its trailing line break. When
 * the system has no text or the message does not fit, it falls back to "error N".
 */
#include <windows.h>

#include "platform/os_error_text.h"

namespace kw {

std::string OsErrorText(int osError) {
    char text[256] = {};
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(osError), 0, text, sizeof text, nullptr);
    std::string result(text, n);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
    return result.empty() ? "error " + std::to_string(osError) : result;
}

}  // namespace kw
