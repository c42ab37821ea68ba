#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kw::sim {

struct SimOptions {
    bool json = false;
    std::string savePath;
    std::string expectPath;
    std::uint32_t lineRate = 0;  // bits/s; 0 takes bytes as fast as they come
    std::optional<std::size_t> stallAfter;
    std::optional<std::size_t> hangupAfter;
    std::optional<std::size_t> byteTarget;
    int count = 1;              // cartridges, each on a pseudo-terminal of its own
    double idleTimeout = 10.0;  // s without a byte before giving up
    bool repeat = false;        // report each image and take the next
};

// Fills `options` from the command line; returns an exit status when the
// program must end at once (help, version, usage error).
std::optional<int> ParseSimOptions(int argc, char** argv, SimOptions& options);

}  // namespace kw::sim
