#pragma once

#include <string>

#include "image/message_sink.h"

namespace kw::cli {

// Why `path` cannot serve as an input file ("a FIFO, not a regular file",
// "Permission denied", ...); empty when it is a regular file this process may
// read. Looks without opening, so nothing can block.
std::string InputFault(const std::string& path);

// Checks the files a build reads: the binary, and the configuration when one
// is named and the binary is not a .rom image (which is sent as it is). On a
// fault shows its messages, naming the file, and returns false.
bool CheckBuildInputs(MessageSink& sink, const std::string& binary, const std::string& config);

// Refuses a .rom image the cartridge would reject (too long, or malformed),
// with the first fault found; other binaries pass. `binary` has passed
// CheckBuildInputs.
bool CheckRomImage(MessageSink& sink, const std::string& binary);

// Everything a download checks before it touches the port: the inputs of a
// binary whose name is accepted (a name that is not is refused later, with
// its own message) and, unless `force`, the .rom image itself.
bool CheckDownloadInputs(MessageSink& sink, const std::string& binary, const std::string& config,
                         bool force);

}  // namespace kw::cli
