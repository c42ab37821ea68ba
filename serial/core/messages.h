#pragma once

// The download's message-box texts beyond the image's (image/image_messages.h),
// word for word as the dialogs have always shown them; the engine and the
// page both show them from here.

namespace kw {

inline constexpr char kNoPort[] = "You must select a comm port to use!";
inline constexpr char kBadBaud[] = "Invalid baud rate!";
inline constexpr char kWriteError[] = "Error writing to comm port!";
inline constexpr char kFlushError[] = "Unable to flush comm port transmit buffers!";
inline constexpr char kCancelled[] = "Download cancelled!";

}  // namespace kw
