#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kw::cli {

// The columns `text` takes on a terminal: East Asian wide and fullwidth
// characters two, combining marks and zero-width characters none, anything
// else (a byte that is not UTF-8 included) one.
std::size_t DisplayWidth(std::string_view text);

// `text` cut after at most `columns` columns, never inside a character.
std::string FitWidth(std::string_view text, std::size_t columns);

// `text` with spaces after it up to `columns` columns; as it is when wider.
std::string PadWidth(std::string_view text, std::size_t columns);

}  // namespace kw::cli
