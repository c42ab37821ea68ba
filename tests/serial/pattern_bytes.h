#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kw::test {

// Bytes that include every value, 0x0A, 0x0D, 0x11 and 0x13 among them.
inline std::vector<std::uint8_t> PatternBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

}  // namespace kw::test
