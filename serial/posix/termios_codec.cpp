/*
 * Implements the two RecordCodec kinds that a POSIX port uses to keep its line settings as bytes.
 * Termios copies a <termios.h> record in and out of the byte buffer, reads and writes it through
 * SysCalls, and maps rates to speed_t through a table, or directly where speed_t is the rate
 * itself. Termios2 passes every call on to the t2 functions. In both, Encode rewrites the framing,
 * but rewrites the rate only when it differs from the decoded one, so a record handed back
 * unchanged keeps its bytes. TermiosCodec always returns one static instance; Termios2Codec
 * returns its instance only when t2::Size() is nonzero.
 */
#include "serial/posix/termios_codec.h"

#include <termios.h>

#include <cerrno>
#include <cstring>

#include "serial/comm_port.h"
#include "serial/posix/framing.h"
#include "serial/posix/termios2.h"

namespace kw::posix {
namespace {

// Where speed_t is the rate itself (the BSDs, macOS), any rate can be asked
// for; elsewhere only the constants exist.
#if B9600 == 9600
constexpr bool kSpeedIsRate = true;
#else
// For example, on Linux B9600 is a flag constant rather than 9600, so only rates in the table can
// be used.
constexpr bool kSpeedIsRate = false;
#endif

struct RateConstant {
    std::uint32_t rate;
    speed_t speed;
};

// Holds only the constants this platform's <termios.h> defines.
constexpr RateConstant kRates[] = {
    {50, B50},         {75, B75},     {110, B110},   {134, B134},     {150, B150},
    {200, B200},       {300, B300},   {600, B600},   {1200, B1200},   {1800, B1800},
    {2400, B2400},     {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
#ifdef B57600
    {57600, B57600},
#endif
#ifdef B115200
    {115200, B115200},
#endif
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B921600
    {921600, B921600},
#endif
};

// A speed not in the table gives 0 where speed_t is a constant; where speed_t is the rate, 250000
// gives 250000.
std::uint32_t RateOf(speed_t speed) {
    for (const auto& r : kRates)
        if (r.speed == speed) return r.rate;
    return kSpeedIsRate ? static_cast<std::uint32_t>(speed) : 0;
}

// False means the rate has no speed_t here; Encode then fails with EINVAL.
bool SpeedOf(std::uint32_t rate, speed_t& speed) {
    for (const auto& r : kRates)
        if (r.rate == rate) {
            speed = r.speed;
            return true;
        }
    if (kSpeedIsRate) {
        speed = static_cast<speed_t>(rate);
        return true;
    }
    return false;
}

struct termios Load(const std::uint8_t* record) {
    struct termios t;
    std::memcpy(&t, record, sizeof t);
    return t;
}

void Store(std::uint8_t* record, const struct termios& t) { std::memcpy(record, &t, sizeof t); }

class Termios final : public RecordCodec {
  public:
    std::uint8_t Kind() const override { return kKindTermios; }
    std::size_t Size() const override { return sizeof(struct termios); }

    int Get(SysCalls& sys, int fd, std::uint8_t* record) const override {
        struct termios t;
        std::memset(&t, 0, sizeof t);
        if (sys.GetAttr(fd, t) < 0) return -1;
        Store(record, t);
        return 0;
    }

    int Set(SysCalls& sys, int fd, const std::uint8_t* record) const override {
        return sys.SetAttr(fd, Load(record));
    }

    LineFields Decode(const std::uint8_t* record) const override {
        const struct termios t = Load(record);
        LineFields f;
        // Only the output speed is read; the input speed is not looked at.
        f.rate = RateOf(cfgetospeed(&t));
        DecodeFraming(t.c_cflag, t.c_oflag, f);
        return f;
    }

    bool Encode(std::uint8_t* record, const LineFields& want) const override {
        struct termios t = Load(record);
        const LineFields found = Decode(record);
        if (!EncodeFraming(t.c_cflag, t.c_oflag, want)) return false;
        if (want.rate != found.rate) {
            speed_t speed = 0;
            // Rate 0 is refused, as in t2::Encode. Input and output both get the same speed.
            if (want.rate == 0 || !SpeedOf(want.rate, speed) || cfsetospeed(&t, speed) < 0 ||
                cfsetispeed(&t, speed) < 0) {
                // Set to EINVAL whichever step failed, including a cfset call.
                errno = EINVAL;
                return false;
            }
        }
        Store(record, t);
        return true;
    }

    bool Matches(const std::uint8_t* record, const LineFields& want) const override {
        const LineFields got = Decode(record);
        // The rate must match exactly; unlike t2::Matches, there is no tolerance.
        return got.rate == want.rate && got.byteSize == want.byteSize &&
               got.parity == want.parity && got.stopBits == want.stopBits &&
               (!want.rawOutput || got.rawOutput);
    }
};

class Termios2 final : public RecordCodec {
  public:
    std::uint8_t Kind() const override { return kKindTermios2; }
    std::size_t Size() const override { return t2::Size(); }
    // The record goes through SysCalls as opaque bytes; only t2 knows its layout.
    int Get(SysCalls& sys, int fd, std::uint8_t* record) const override {
        return sys.GetAttr2(fd, record);
    }
    int Set(SysCalls& sys, int fd, const std::uint8_t* record) const override {
        return sys.SetAttr2(fd, record);
    }
    LineFields Decode(const std::uint8_t* record) const override { return t2::Decode(record); }
    bool Encode(std::uint8_t* record, const LineFields& want) const override {
        return t2::Encode(record, want);
    }
    bool Matches(const std::uint8_t* record, const LineFields& want) const override {
        return t2::Matches(record, want);
    }
};

}  // namespace

const RecordCodec& TermiosCodec() {
    static const Termios codec;
    return codec;
}

const RecordCodec* Termios2Codec() {
    static const Termios2 codec;
    // The static instance is built even when it is not handed out.
    return t2::Size() ? &codec : nullptr;
}

}  // namespace kw::posix
