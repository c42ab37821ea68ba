#pragma once

#include <cstdint>

namespace kw::test {

// One MarkRange call on the attribute and range tables: words start to end
// (inclusive) get the page flags.
struct Mark {
    std::uint16_t start;
    std::uint16_t end;
    std::uint8_t flags;
};

// Fills a buffer before a write, so that the bytes the write left show.
constexpr std::uint8_t kSentinel = 0xCD;

}  // namespace kw::test
