#pragma once

#include <string>
#include <string_view>

namespace kw::cli {

// `text` safe to print on a terminal: control characters (C0, DEL, and C1 as
// UTF-8 or as lone bytes) and bytes that are not UTF-8 become \n, \t, \r or
// \xNN, so a file or device name cannot move the cursor or recolour the
// screen. Applying it twice changes nothing more.
std::string Printable(std::string_view text);

}  // namespace kw::cli
