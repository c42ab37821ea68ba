#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "receiver.h"

namespace kw::sim {

// How the bytes received compare with the file given by --expect.
struct Comparison {
    std::string path;
    std::size_t expectedSize = 0;
    std::optional<std::size_t> firstDifference;  // none when one is a prefix of the other
    bool Match(std::size_t receivedSize) const {
        return !firstDifference && receivedSize == expectedSize;
    }
};

Comparison Compare(const std::vector<std::uint8_t>& received, const std::string& expectPath,
                   const std::vector<std::uint8_t>& expected);

// The report printed when the simulator ends; the exit status goes with it.
struct Verdict {
    std::string text;
    int exitStatus = 1;
};

Verdict MakeVerdict(const Reception& rx, const SimOptions& options,
                    const std::optional<Comparison>& comparison,
                    const std::vector<std::uint8_t>& expected);

}  // namespace kw::sim
