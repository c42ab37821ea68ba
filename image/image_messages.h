#pragma once

// The check-and-build step's message-box texts, word for word as the dialogs
// have always shown them; the page shows them from here too.

namespace kw {

inline constexpr char kNoBinary[] = "You must specify a binary to download!";
inline constexpr char kReadError[] = "Error reading ROM!";
inline constexpr char kNoMemory[] = "Error allocating memory form rom!";
inline constexpr char kEmptyImage[] = "The ROM image is empty!";
inline constexpr char kMalformed[] = "The ROM image is malformed!";
inline constexpr char kEmptyBinary[] = "The binary is empty!";

}  // namespace kw
