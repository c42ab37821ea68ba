/*
 * Escapes a string for a terminal. Printable ASCII and well-formed UTF-8 outside the C1 controls
 * pass through unchanged, and every other byte is written by Escape as \n, \t, \r or \xNN.
 */
#include "printable.h"

#include <cstdint>

#include "utf8.h"

namespace kw::cli {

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
            // Example: byte 0x1B has high nibble 1 and low nibble B, giving \x1B.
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
        // A byte below 0x80 that reaches here is a C0 control or DEL, so it is never decoded and
        // is always escaped.
        const std::size_t length = byte >= 0x80 ? Utf8Length(text.substr(i), code) : 0;
        // U+0080 to U+009F are the C1 controls (CSI among them).
        const bool c1 = code >= 0x80 && code <= 0x9F;
        // For U+009B sent as C2 9B, only the lead byte is escaped here. The lone 9B then fails
        // decoding on the next pass and becomes \x9B.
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

}  // namespace kw::cli
