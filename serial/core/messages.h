#pragma once

// The download's message-box texts, word for word as the dialogs have always
// shown them; the engine and the page both show them from here.

namespace kw {

inline constexpr char kNoPort[] = "You must select a comm port to use!";
inline constexpr char kNoBinary[] = "You must specify a binary to download!";
inline constexpr char kBinaryEndings[] = "The file name must end in .bin, .itv or .rom.";
inline constexpr char kBadBaud[] = "Invalid baud rate!";
inline constexpr char kNoMemory[] = "Error allocating memory form rom!";
inline constexpr char kReadError[] = "Error reading ROM!";
inline constexpr char kEmptyImage[] = "The ROM image is empty!";
inline constexpr char kWriteError[] = "Error writing to comm port!";
inline constexpr char kFlushError[] = "Unable to flush comm port transmit buffers!";
inline constexpr char kCancelled[] = "Download cancelled!";

}  // namespace kw
