#pragma once

#include <cstdint>

#include "serial/posix/line_fields.h"

namespace kw::posix {

// Byte size, parity, stop bits and output processing live in the same c_cflag
// and c_oflag bits in <termios.h> and in the kernel's termios2, so both record
// kinds share this code.
void DecodeFraming(std::uint32_t cflag, std::uint32_t oflag, LineFields& fields);

// Writes the framing of `want` into the flags (OPOST cleared when rawOutput is
// asked for, else kept). False with errno EINVAL when a field has no encoding.
bool EncodeFraming(std::uint32_t& cflag, std::uint32_t& oflag, const LineFields& want);

}  // namespace kw::posix
