#pragma once

#include <cstdint>
#include <string>

// How a download ended, in one status line under the bar: the dialogs and
// the page word it alike.

namespace kw {

// "Sent 24641 bytes to COM1 (/dev/ttyUSB0) in 4.3 s"; without a device, or
// with one named as the port, the parenthesis is left out.
std::string SentStatusText(std::uint64_t bytes, const std::string& port, const std::string& device,
                           double seconds);
// "Download failed after 2048 of 24641 bytes: Error writing to comm port!";
// without the count when nothing was accepted.
std::string FailedStatusText(const std::string& firstMessage, std::uint64_t accepted = 0,
                             std::uint64_t total = 0);
// "Download cancelled after 2048 of 24641 bytes".
std::string CancelledStatusText(std::uint64_t sent, std::uint64_t total);

}  // namespace kw
