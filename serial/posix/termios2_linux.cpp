// The Linux termios2 interface. Only kernel headers here: <asm/termbits.h>
// defines its own struct termios and cannot meet <termios.h>.

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "serial/comm_port.h"
#include "serial/posix/framing.h"
#include "serial/posix/termios2.h"

namespace kw::posix::t2 {
namespace {

// Pairs a line rate with the CBAUD bits the kernel uses for it.
struct RateConstant {
    std::uint32_t rate;
    tcflag_t bits;
};

// A rate listed here is written through its constant; any other rate is written as BOTHER with the
// rate in c_ospeed.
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

// Linear search; nullptr tells Encode to fall back to BOTHER.
const RateConstant* ByRate(std::uint32_t rate) {
    for (const auto& r : kRates)
        if (r.rate == rate) return &r;
    return nullptr;
}

// nullptr for speed bits with no entry (BOTHER among them), so Decode then reads c_ospeed.
const RateConstant* ByBits(tcflag_t bits) {
    for (const auto& r : kRates)
        if (r.bits == bits) return &r;
    return nullptr;
}

// The kernel's flags as unsigned values, so that their complements stay
// unsigned.
constexpr tcflag_t kCbaud = CBAUD;
constexpr tcflag_t kBother = BOTHER;
constexpr tcflag_t kCibaud = CIBAUD;

// The record must hold Size() bytes; copying avoids treating the byte buffer as an aligned
// termios2.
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
    // On failure the record is left untouched and errno comes from ioctl.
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
    // For example, B115200 decodes to 115200, while BOTHER with c_ospeed 250000 decodes to 250000.
    const RateConstant* constant = speed == BOTHER ? nullptr : ByBits(speed);
    f.rate = constant ? constant->rate : t.c_ospeed;
    DecodeFraming(t.c_cflag, t.c_oflag, f);
    return f;
}

bool Encode(std::uint8_t* record, const LineFields& want) {
    termios2 t = Load(record);
    // Decoded before EncodeFraming changes the flags, so the rate test compares against the record
    // as it was read.
    const LineFields found = Decode(record);

    // A framing failure returns before Store, so the record stays as it was.
    if (!EncodeFraming(t.c_cflag, t.c_oflag, want)) return false;

    if (want.rate != found.rate) {
        if (want.rate == 0) {  // B0 would hang the line up
            errno = EINVAL;
            return false;
        }
        const RateConstant* constant = ByRate(want.rate);
        // For example, 115200 sets B115200, and 250000 has no constant so it sets BOTHER; in both
        // cases c_ospeed takes the rate.
        t.c_cflag = (t.c_cflag & ~kCbaud) | (constant ? constant->bits : BOTHER);
        t.c_ospeed = want.rate;
        // An input rate of "same as output" (CIBAUD 0) follows; a separate one
        // is kept as found.
        if ((t.c_cflag & CIBAUD) == 0) t.c_ispeed = want.rate;
    }
    // Only reached on success; every failure leaves the caller's bytes unchanged.
    Store(record, t);
    return true;
}

bool Matches(const std::uint8_t* record, const LineFields& want) {
    const termios2 t = Load(record);
    const LineFields got = Decode(record);
    const bool arbitrary = (t.c_cflag & CBAUD) == BOTHER;
    // A BOTHER rate is compared through RateClose, while a rate with a listed constant must be
    // equal.
    const bool rateOk = arbitrary ? RateClose(got.rate, want.rate) : got.rate == want.rate;
    // Raw output is checked only when `want` asks for it; otherwise OPOST may be either way.
    return rateOk && got.byteSize == want.byteSize && got.parity == want.parity &&
           got.stopBits == want.stopBits && (!want.rawOutput || got.rawOutput);
}

}  // namespace kw::posix::t2
