/*
 * Lays out one progress line within a terminal width, keeping the last column free. The head is
 * cut to leave room for the tail, and the bar takes what remains up to its width, or is dropped
 * when too narrow. The whole line is cut to fit at the end.
 */
#include "progress_line.h"

#include <algorithm>

#include "text_width.h"

namespace kw::cli {

namespace {

constexpr std::size_t kNarrowestBar = 5;  // cells; a narrower bar tells nothing

std::string Bar(std::uint64_t sent, std::uint64_t total, std::size_t width) {
    const std::uint64_t span = std::max<std::uint64_t>(total, 1);
    const auto filled = static_cast<std::size_t>(std::min(sent, span) * width / span);
    std::string bar = "[";
    bar.append(filled, '#').append(width - filled, '.');
    return bar + "] ";
}

}  // namespace

std::string ProgressLine(const std::string& head, std::uint64_t sent, std::uint64_t total,
                         std::size_t barWidth, const std::string& tail, std::size_t columns) {
    const std::size_t room = columns > 1 ? columns - 1 : 0;
    const std::size_t tailWidth = DisplayWidth(tail);
    const std::string fittedHead = FitWidth(head, room > tailWidth ? room - tailWidth : 0);
    const std::size_t text = DisplayWidth(fittedHead) + tailWidth;
    const std::size_t frame = 3;  // "[", "] "
    // Example: 80 columns, an empty head and a 40-column tail give room 79, and 79 - 40 - 3 = 36
    // cells, capped at a bar width of 30.
    const std::size_t cells = room > text + frame ? std::min(barWidth, room - text - frame) : 0;
    const std::string bar = cells >= kNarrowestBar ? Bar(sent, total, cells) : std::string();
    return FitWidth(fittedHead + bar + tail, room);
}

}  // namespace kw::cli
