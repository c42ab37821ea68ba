#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kw {

// Whether `path` names standard output ("-", or /dev/stdout).
bool IsStandardOutput(const std::string& path);

// Writes `data` to the output `path` without ever destroying what is not a
// file of ours:
// - standard output (see IsStandardOutput) and a character device (a null
//   device, a terminal) are written directly;
// - a regular file, or one that does not exist yet, is written through a
//   temporary file in its folder renamed into place, so it is either
//   untouched or complete; a symlink is followed and its target replaced,
//   with the mode (and, where allowed, the owner) of the file it replaces;
// - anything else that exists (a folder, FIFO, socket, block device) is
//   refused.
// Returns 0 on success, else the errno value of the failing step (EISDIR for
// a folder, kw::kErrnoNotRegular for the other refusals).
int WriteOutputFile(const std::string& path, const std::uint8_t* data, std::size_t size);

}  // namespace kw
