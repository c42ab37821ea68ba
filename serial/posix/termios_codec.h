#pragma once

// The native record a POSIX port keeps in DCB.native: one kind byte, then the
// record as the system returns it. Linux uses the kernel's termios2 (every rate,
// exact save and restore); other systems the <termios.h> record.

#include <cstddef>
#include <cstdint>

#include "serial/posix/line_fields.h"
#include "serial/posix/sys_calls.h"

namespace kw::posix {

class RecordCodec {
  public:
    virtual ~RecordCodec() = default;
    virtual std::uint8_t Kind() const = 0;  // DCB.native[0]
    virtual std::size_t Size() const = 0;   // bytes after the kind byte
    virtual int Get(SysCalls& sys, int fd, std::uint8_t* record) const = 0;
    virtual int Set(SysCalls& sys, int fd, const std::uint8_t* record) const = 0;
    virtual LineFields Decode(const std::uint8_t* record) const = 0;
    // See t2::Encode: the rate is rewritten only when it differs, OPOST only
    // cleared, everything else kept. False (errno EINVAL) when `want` cannot
    // be represented.
    virtual bool Encode(std::uint8_t* record, const LineFields& want) const = 0;
    virtual bool Matches(const std::uint8_t* record, const LineFields& want) const = 0;
};

inline constexpr std::uint8_t kKindTermios = 1;
inline constexpr std::uint8_t kKindTermios2 = 2;

const RecordCodec& TermiosCodec();
// nullptr where the platform has no termios2.
const RecordCodec* Termios2Codec();

}  // namespace kw::posix
