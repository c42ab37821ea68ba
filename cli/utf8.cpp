/*
 * Decodes one 2 to 4 byte UTF-8 sequence, checking the lead byte, the continuation bytes, overlong
 * forms, surrogates and the 0x10FFFF limit.
 */
#include "utf8.h"

#include <cstdint>

namespace kw::cli {

std::size_t Utf8Length(std::string_view text, char32_t& code) {
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    char32_t min = 0;
    // 0xC0 and 0xC1 could only encode overlong forms, and leads past 0xF4 only values above
    // 0x10FFFF.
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
    if (text.size() < length) return 0;
    // Keeps the lead's payload bits. Example: "é" is C3 A9: 0xC3 & 0x1F = 3, then (3 << 6) | 0x29
    // = 0xE9.
    char32_t value = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i) & 0x3Fu);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    // `min` rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (value < min || value > 0x10FFFF || surrogate) return 0;
    code = value;
    return length;
}

}  // namespace kw::cli
