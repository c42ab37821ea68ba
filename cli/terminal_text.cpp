/*
 * Measures and shapes text for a terminal. Utf8Length decodes one well-formed UTF-8 character, and
 * Printable escapes controls and malformed bytes. The width functions count columns per character
 * through NextGlyph, which looks code points up in sorted range tables. FitWidth and PadWidth cut
 * or pad to a column count, and ProgressLine uses them to fit a head, a bar and a tail on one line
 * without wrapping.
 */
#include "text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace kw::cli {

std::size_t Utf8Length(std::string_view text, char32_t& code) {
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    char32_t min = 0;
    // Lead bytes C0 and C1 are left out because they could only start overlong two-byte forms, and
    // F5 and above would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is not decoded, and `code` is left as it was.
    if (text.size() < length) return 0;
    // The mask keeps the lead byte's payload bits: 0x7F >> 2 = 0x1F for two bytes, 0x0F for three
    // and 0x07 for four.
    char32_t value = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i) & 0x3Fu);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    // Rejects overlong forms and surrogates. For example, E0 80 80 decodes to 0, below the 0x800
    // minimum, and ED A0 80 decodes to U+D800.
    if (value < min || value > 0x10FFFF || surrogate) return 0;
    code = value;
    return length;
}

namespace {

void Escape(std::string& out, std::uint8_t byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    switch (byte) {
        case '\n':
            out += "\\n";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
    }
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += text[i++];
            continue;
        }
        char32_t code = 0;
        const std::size_t length = byte >= 0x80 ? Utf8Length(text.substr(i), code) : 0;
        // U+0080 to U+009F are the C1 controls (CSI among them).
        const bool c1 = code >= 0x80 && code <= 0x9F;
        // For U+009B as C2 9B, only the lead byte is escaped here. The lone 9B then fails decoding
        // and becomes \x9B.
        if (length == 0 || c1) {
            Escape(out, byte);
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Combining marks, zero-width spaces and joiners, variation selectors.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},
    {0x064B, 0x065F}, {0x1160, 0x11FF}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// East Asian wide and fullwidth: Hangul, CJK, kana, fullwidth forms, the
// emoji planes.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x26A1, 0x26A1},
    {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x2753, 0x2757},   {0x2B1B, 0x2B1C},
    {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF},
    {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool In(const Range (&ranges)[N], char32_t code) {
    // The ranges must be sorted by first and must not overlap. upper_bound finds the first range
    // starting after `code`, so only the range before it can hold it.
    const auto* after = std::upper_bound(std::begin(ranges), std::end(ranges), code,
                                         [](char32_t c, const Range& r) { return c < r.first; });
    return after != std::begin(ranges) && code <= std::prev(after)->last;
}

// The bytes and columns of the character at the start of `text`.
struct Glyph {
    std::size_t bytes;
    std::size_t columns;
};

Glyph NextGlyph(std::string_view text) {
    char32_t code = 0;
    const std::size_t length = Utf8Length(text, code);
    // An invalid byte counts as one byte of one column, so every loop over text always advances.
    if (length == 0) return {1, 1};
    if (In(kZeroWidth, code)) return {length, 0};
    return {length, In(kWide, code) ? 2u : 1u};
}

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
    std::size_t columns = 0;
    while (!text.empty()) {
        const Glyph glyph = NextGlyph(text);
        columns += glyph.columns;
        text.remove_prefix(glyph.bytes);
    }
    return columns;
}

std::string FitWidth(std::string_view text, std::size_t columns) {
    std::size_t used = 0;
    std::size_t bytes = 0;
    while (bytes < text.size()) {
        const Glyph glyph = NextGlyph(text.substr(bytes));
        // Stops before a character that would overflow, so a wide character at the edge is dropped
        // rather than split. Zero-width marks still fit after the last character.
        if (used + glyph.columns > columns) break;
        used += glyph.columns;
        bytes += glyph.bytes;
    }
    return std::string(text.substr(0, bytes));
}

std::string PadWidth(std::string_view text, std::size_t columns) {
    const std::size_t width = DisplayWidth(text);
    // Wider text gets no padding and is not cut.
    return std::string(text) + std::string(width < columns ? columns - width : 0, ' ');
}

namespace {

constexpr std::size_t kNarrowestBar = 5;  // cells; a narrower bar tells nothing

std::string Bar(std::uint64_t sent, std::uint64_t total, std::size_t width) {
    const std::uint64_t span = std::max<std::uint64_t>(total, 1);
    // Example: 1500 of 3000 bytes in 20 cells fills 10. A total of 0 is taken as 1, so nothing is
    // divided by zero.
    const auto filled = static_cast<std::size_t>(std::min(sent, span) * width / span);
    std::string bar = "[";
    bar.append(filled, '#').append(width - filled, '.');
    return bar + "] ";
}

}  // namespace

std::string ProgressLine(const std::string& head, std::uint64_t sent, std::uint64_t total,
                         std::size_t barWidth, const std::string& tail, std::size_t columns) {
    // One column stays free; with 0 or 1 columns the room is 0.
    const std::size_t room = columns > 1 ? columns - 1 : 0;
    const std::size_t tailWidth = DisplayWidth(tail);
    // The head is cut first so the tail stays whole when it fits. A tail wider than the room
    // leaves no head at all.
    const std::string fittedHead = FitWidth(head, room > tailWidth ? room - tailWidth : 0);
    const std::size_t text = DisplayWidth(fittedHead) + tailWidth;
    const std::size_t frame = 3;  // "[", "] "
    const std::size_t cells = room > text + frame ? std::min(barWidth, room - text - frame) : 0;
    // With fewer than five cells the bar is dropped entirely, and the final FitWidth cuts the tail
    // if the line is still too wide.
    const std::string bar = cells >= kNarrowestBar ? Bar(sent, total, cells) : std::string();
    return FitWidth(fittedHead + bar + tail, room);
}

}  // namespace kw::cli
