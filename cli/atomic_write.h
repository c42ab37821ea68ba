#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kw::cli {

// Writes `data` to `path` through a temporary file in the same folder renamed
// into place, so `path` is either untouched or complete. Returns 0 on success,
// else the errno of the failing step.
int WriteFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size);

}  // namespace kw::cli
