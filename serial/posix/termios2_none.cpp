// Platforms without termios2: every rate goes through <termios.h>.

#include <cerrno>

#include "serial/posix/termios2.h"

namespace kw::posix::t2 {

// A size of 0 makes Termios2Codec return nullptr.
std::size_t Size() { return 0; }

int Get(int, std::uint8_t*) {
    errno = ENOTTY;
    return -1;
}

int Set(int, const std::uint8_t*) {
    errno = ENOTTY;
    return -1;
}

// Default fields, since there is no record to read.
LineFields Decode(const std::uint8_t*) { return {}; }

bool Encode(std::uint8_t*, const LineFields&) {
    errno = ENOTTY;
    return false;
}

// Never matches, so no verify can succeed.
bool Matches(const std::uint8_t*, const LineFields&) { return false; }

}  // namespace kw::posix::t2
