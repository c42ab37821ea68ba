#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kw::cli {

// A progress line for a terminal `columns` wide: `head`, a bar of `sent` of
// `total` bytes up to `barWidth` cells, then `tail`. The bar narrows, then
// goes, then the head is cut, then the tail: a line that wrapped could not be
// redrawn in place. The last column stays free, where some terminals wrap
// already.
std::string ProgressLine(const std::string& head, std::uint64_t sent, std::uint64_t total,
                         std::size_t barWidth, const std::string& tail, std::size_t columns);

}  // namespace kw::cli
