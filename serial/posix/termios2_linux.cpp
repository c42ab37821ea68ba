// The Linux termios2 interface. Only kernel headers here: <asm/termbits.h>
// defines its own struct termios and cannot meet <termios.h>.

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "serial/comm_port.h"
#include "serial/posix/termios2.h"

namespace kw::posix::t2 {
namespace {

struct RateConstant {
    std::uint32_t rate;
    tcflag_t bits;
};

constexpr RateConstant kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

const RateConstant* ByRate(std::uint32_t rate) {
    for (const auto& r : kRates)
        if (r.rate == rate) return &r;
    return nullptr;
}

const RateConstant* ByBits(tcflag_t bits) {
    for (const auto& r : kRates)
        if (r.bits == bits) return &r;
    return nullptr;
}

// The kernel's flags as unsigned values, so that their complements stay
// unsigned.
constexpr tcflag_t kCsize = CSIZE;
constexpr tcflag_t kParenb = PARENB;
constexpr tcflag_t kParodd = PARODD;
constexpr tcflag_t kCmspar = CMSPAR;
constexpr tcflag_t kCstopb = CSTOPB;
constexpr tcflag_t kOpost = OPOST;
constexpr tcflag_t kCbaud = CBAUD;
constexpr tcflag_t kBother = BOTHER;
constexpr tcflag_t kCibaud = CIBAUD;

termios2 Load(const std::uint8_t* record) {
    termios2 t;
    std::memcpy(&t, record, sizeof t);
    return t;
}

void Store(std::uint8_t* record, const termios2& t) { std::memcpy(record, &t, sizeof t); }

}  // namespace

std::size_t Size() { return sizeof(termios2); }

int Get(int fd, std::uint8_t* record) {
    termios2 t;
    std::memset(&t, 0, sizeof t);
    if (::ioctl(fd, TCGETS2, &t) < 0) return -1;
    Store(record, t);
    return 0;
}

int Set(int fd, const std::uint8_t* record) {
    termios2 t = Load(record);
    return ::ioctl(fd, TCSETS2, &t);
}

LineFields Decode(const std::uint8_t* record) {
    const termios2 t = Load(record);
    LineFields f;
    const tcflag_t speed = t.c_cflag & CBAUD;
    const RateConstant* constant = speed == BOTHER ? nullptr : ByBits(speed);
    f.rate = constant ? constant->rate : t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
        case CS5:
            f.byteSize = 5;
            break;
        case CS6:
            f.byteSize = 6;
            break;
        case CS7:
            f.byteSize = 7;
            break;
        default:
            f.byteSize = 8;
            break;
    }
    if (!(t.c_cflag & PARENB))
        f.parity = NOPARITY;
    else if (t.c_cflag & CMSPAR)
        f.parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        f.parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    f.stopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    f.rawOutput = !(t.c_oflag & OPOST);
    return f;
}

bool Encode(std::uint8_t* record, const LineFields& want) {
    termios2 t = Load(record);
    const LineFields found = Decode(record);

    tcflag_t size = 0;
    switch (want.byteSize) {
        case 5:
            size = CS5;
            break;
        case 6:
            size = CS6;
            break;
        case 7:
            size = CS7;
            break;
        case 8:
            size = CS8;
            break;
        default:
            errno = EINVAL;
            return false;
    }
    t.c_cflag = (t.c_cflag & ~kCsize) | size;

    switch (want.parity) {
        case NOPARITY:
            t.c_cflag &= ~kParenb;
            break;
        case ODDPARITY:
            t.c_cflag = (t.c_cflag & ~kCmspar) | PARENB | PARODD;
            break;
        case EVENPARITY:
            t.c_cflag = (t.c_cflag & ~(kCmspar | kParodd)) | PARENB;
            break;
        case MARKPARITY:
            t.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case SPACEPARITY:
            t.c_cflag = (t.c_cflag & ~kParodd) | PARENB | CMSPAR;
            break;
        default:
            errno = EINVAL;
            return false;
    }

    switch (want.stopBits) {
        case ONESTOPBIT:
            t.c_cflag &= ~kCstopb;
            break;
        case TWOSTOPBITS:
            t.c_cflag |= CSTOPB;
            break;
        default:
            errno = EINVAL;
            return false;
    }

    if (want.rawOutput) t.c_oflag &= ~kOpost;

    if (want.rate != found.rate) {
        if (want.rate == 0) {  // B0 would hang the line up
            errno = EINVAL;
            return false;
        }
        const RateConstant* constant = ByRate(want.rate);
        t.c_cflag = (t.c_cflag & ~kCbaud) | (constant ? constant->bits : BOTHER);
        t.c_ospeed = want.rate;
        // An input rate of "same as output" (CIBAUD 0) follows; a separate one
        // is kept as found.
        if ((t.c_cflag & CIBAUD) == 0) t.c_ispeed = want.rate;
    }
    Store(record, t);
    return true;
}

bool Matches(const std::uint8_t* record, const LineFields& want) {
    const termios2 t = Load(record);
    const LineFields got = Decode(record);
    const bool arbitrary = (t.c_cflag & CBAUD) == BOTHER;
    const bool rateOk = arbitrary ? RateClose(got.rate, want.rate) : got.rate == want.rate;
    return rateOk && got.byteSize == want.byteSize && got.parity == want.parity &&
           got.stopBits == want.stopBits && (!want.rawOutput || got.rawOutput);
}

}  // namespace kw::posix::t2
