#pragma once

// The Windows builds keep text as UTF-8 and speak UTF-16 to the system, whose
// ANSI code page cannot name every file.

#include <string>
#include <string_view>

namespace kw::win32 {

// UTF-8 -> UTF-16; a malformed sequence becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
// UTF-16 -> UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view wide);

}  // namespace kw::win32
