#pragma once

#include <cstdint>
#include <string>

namespace kw {

// A count and its noun, as people write it: "1 byte", "0 bytes", "2 segments".
inline std::string CountText(std::uint64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace kw
