#pragma once

#include <cstddef>
#include <string_view>

namespace kw::cli {

// The length of the well-formed UTF-8 sequence of 2 to 4 bytes at the start
// of `text`, with its code point in `code`; 0 when there is none (ASCII
// included).
std::size_t Utf8Length(std::string_view text, char32_t& code);

}  // namespace kw::cli
