#pragma once

#include <cstdint>

namespace kw::posix {

// The settings of a line that a DCB names, decoded from (or to be encoded into)
// a native termios record.
struct LineFields {
    std::uint32_t rate = 0;     // bits per second
    std::uint8_t byteSize = 8;  // 5 to 8
    std::uint8_t parity = 0;    // NOPARITY .. SPACEPARITY
    std::uint8_t stopBits = 0;  // ONESTOPBIT or TWOSTOPBITS
    bool rawOutput = false;     // OPOST off
};

// A rate read back from a driver that set it through an arbitrary-rate
// interface may be rounded to what its clock divides to: within 2% it counts
// as taken (a UART's own tolerance is about that).
inline bool RateClose(std::uint32_t got, std::uint32_t want) {
    const std::uint32_t diff = got > want ? got - want : want - got;
    return static_cast<std::uint64_t>(diff) * 50u <= want;
}

}  // namespace kw::posix
