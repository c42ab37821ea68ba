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

// Bytes that a tty's output processing or software flow control would
// disturb (LF, CR, XON, XOFF) mixed with a counting pattern.
inline std::vector<std::uint8_t> TestPattern(std::size_t size, unsigned seed = 0) {
    static constexpr std::uint8_t kTouchy[] = {0x0A, 0x0D, 0x11, 0x13, 0x00, 0xFF, 0x7F, 0x03};
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = (i + seed) % 7 == 0 ? kTouchy[(i / 7) % 8]
                                       : static_cast<std::uint8_t>((i * 31 + seed) & 0xFF);
    return bytes;
}

}  // namespace kw::test
