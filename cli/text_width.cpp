/*
 * Measures and trims strings by terminal columns. NextGlyph decodes one character with Utf8Length
 * and looks it up in two sorted range tables by binary search. DisplayWidth sums those widths,
 * FitWidth stops before the first character that would overflow, and PadWidth appends spaces. A
 * byte that starts no well-formed sequence counts as one byte of one column, so every loop always
 * advances.
 */
#include "text_width.h"

#include <algorithm>
#include <iterator>

#include "utf8.h"

namespace kw::cli {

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
    // Finds the first range starting after `code`; only the range before it can hold `code`, which
    // needs each table sorted by `first` and free of overlaps. Example: 0x0301 in kZeroWidth gives
    // {0x0483,...}, whose predecessor {0x0300,0x036F} holds it; 0x0041 gives begin, so false.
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
    // ASCII, a stray byte or a cut-off sequence: step one byte, one column.
    if (length == 0) return {1, 1};
    // Zero-width is tested before wide.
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
        // A character that does not fit is dropped whole, never split; zero-column marks after the
        // last kept character still pass. Example: "日本" in 3 columns keeps 日 (2), then 本 would
        // need 4, so the result is its 3 bytes.
        if (used + glyph.columns > columns) break;
        used += glyph.columns;
        bytes += glyph.bytes;
    }
    return std::string(text.substr(0, bytes));
}

std::string PadWidth(std::string_view text, std::size_t columns) {
    const std::size_t width = DisplayWidth(text);
    // Text already at or past `columns` comes back unchanged, not cut.
    return std::string(text) + std::string(width < columns ? columns - width : 0, ' ');
}

}  // namespace kw::cli
