/*
 * Words the one-line status for a download that was sent, failed or was cancelled, from its byte
 * counts, port and device names and first message.
 */
#include "serial/core/outcome_texts.h"

#include <cstdio>

namespace kw {

std::string SentStatusText(std::uint64_t bytes, const std::string& port, const std::string& device,
                           double seconds) {
    char time[32];
    std::snprintf(time, sizeof time, "%.1f s", seconds);
    std::string text = "Sent " + std::to_string(bytes) + " bytes to " + port;
    // The device is added only when it says something the port name does not.
    if (!device.empty() && device != port) text += " (" + device + ")";
    return text + " in " + time;
}

std::string FailedStatusText(const std::string& firstMessage, std::uint64_t accepted,
                             std::uint64_t total) {
    std::string text = "Download failed";
    if (accepted != 0)
        text += " after " + std::to_string(accepted) + " of " + std::to_string(total) + " bytes";
    // With an empty message the text ends at the count, with no colon.
    return firstMessage.empty() ? text : text + ": " + firstMessage;
}

std::string CancelledStatusText(std::uint64_t sent, std::uint64_t total) {
    return "Download cancelled after " + std::to_string(sent) + " of " + std::to_string(total) +
           " bytes";
}

}  // namespace kw
