#pragma once

// The Linux termios2 record (TCGETS2 / TCSETS2 with BOTHER), handled as opaque
// bytes outside termios2_linux.cpp: <asm/termbits.h> cannot share a
// translation unit with <termios.h>.

#include <cstddef>
#include <cstdint>

#include "serial/posix/line_fields.h"

namespace kw::posix::t2 {

// Size of the record; 0 where the platform has no termios2 (then every other
// function fails with ENOTTY or does nothing).
std::size_t Size();
int Get(int fd, std::uint8_t* record);
int Set(int fd, const std::uint8_t* record);

LineFields Decode(const std::uint8_t* record);
// Writes `want` into the record: size, parity and stop bits always; the rate
// only when it differs from the record's (so that a record handed back
// unchanged stays exact), through its speed constant or else BOTHER; OPOST
// cleared when rawOutput is asked for, else kept. False when a field cannot be
// represented.
bool Encode(std::uint8_t* record, const LineFields& want);
// Whether the record (read back from the driver) carries `want`.
bool Matches(const std::uint8_t* record, const LineFields& want);

}  // namespace kw::posix::t2
