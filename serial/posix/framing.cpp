/*
 * Converts between the termios c_cflag and c_oflag bits and the byte size, parity, stop bits and
 * raw-output flag of LineFields. DecodeFraming always fills every field, defaulting the size to 8.
 * EncodeFraming works on a copy of cflag and writes cflag and oflag back only after every field
 * has found an encoding, so a failure leaves both flags untouched and sets errno to EINVAL.
 */
#include "serial/posix/framing.h"

#include <termios.h>

#include <cerrno>

#include "serial/comm_port.h"

namespace kw::posix {
namespace {

#ifdef CMSPAR
constexpr std::uint32_t kMarkSpace = CMSPAR;
#else
// With a zero mask, clearing or testing mark/space bits does nothing, and EncodeFraming refuses
// mark and space parity.
constexpr std::uint32_t kMarkSpace = 0;  // no mark or space parity here
#endif
constexpr std::uint32_t kSize = CSIZE;
constexpr std::uint32_t kParenb = PARENB;
constexpr std::uint32_t kParodd = PARODD;
constexpr std::uint32_t kCstopb = CSTOPB;
constexpr std::uint32_t kOpost = OPOST;

struct SizeBits {
    std::uint8_t byteSize;
    std::uint32_t bits;
};
constexpr SizeBits kSizes[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};

bool Fail() {
    errno = EINVAL;
    return false;
}

}  // namespace

void DecodeFraming(std::uint32_t cflag, std::uint32_t oflag, LineFields& fields) {
    // A CSIZE value that matches none of the entries keeps the size at 8.
    fields.byteSize = 8;
    for (const SizeBits& s : kSizes)
        if ((cflag & kSize) == s.bits) fields.byteSize = s.byteSize;
    if (!(cflag & kParenb))
        fields.parity = NOPARITY;
    else if (cflag & kMarkSpace)
        fields.parity = (cflag & kParodd) ? MARKPARITY : SPACEPARITY;
    else
        fields.parity = (cflag & kParodd) ? ODDPARITY : EVENPARITY;
    fields.stopBits = (cflag & kCstopb) ? TWOSTOPBITS : ONESTOPBIT;
    fields.rawOutput = !(oflag & kOpost);
}

bool EncodeFraming(std::uint32_t& cflag, std::uint32_t& oflag, const LineFields& want) {
    std::uint32_t c = cflag;
    const SizeBits* size = nullptr;
    for (const SizeBits& s : kSizes)
        if (s.byteSize == want.byteSize) size = &s;
    if (!size) return Fail();
    // For byteSize 7, CSIZE is cleared and CS7 set; a size such as 9 has no entry and fails.
    c = (c & ~kSize) | size->bits;

    switch (want.parity) {
        case NOPARITY:
            c &= ~kParenb;
            break;
        case ODDPARITY:
            // Odd and even parity clear CMSPAR, so a mark or space setting found on the line does
            // not carry over.
            c = (c & ~kMarkSpace) | kParenb | kParodd;
            break;
        case EVENPARITY:
            c = (c & ~(kMarkSpace | kParodd)) | kParenb;
            break;
        case MARKPARITY:
        case SPACEPARITY:
            if (kMarkSpace == 0) return Fail();
            c |= kParenb | kMarkSpace;
            c = want.parity == MARKPARITY ? c | kParodd : c & ~kParodd;
            break;
        default:
            return Fail();
    }

    switch (want.stopBits) {
        case ONESTOPBIT:
            c &= ~kCstopb;
            break;
        case TWOSTOPBITS:
            c |= kCstopb;
            break;
        default:
            return Fail();
    }

    cflag = c;
    // When rawOutput is false, OPOST stays as found; this function never sets it.
    if (want.rawOutput) oflag &= ~kOpost;
    return true;
}

}  // namespace kw::posix
