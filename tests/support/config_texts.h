#pragma once

#include <cstdio>
#include <string>

namespace kw::test {

// A configuration with every section: two [mapping] entries, a [memattr] and a
// [bankswitch] entry and a [preload] entry; 25088 bytes of binary in all.
inline constexpr const char* kWorkedExample =
    "; cartridge memory map\n"
    "[mapping]\n"
    "$0000 - $1FFF = $5000   ; program\n"
    "$2000 - $2FFF = $D000\n"
    "[memattr]\n"
    "$D000 - $DFFF = 2\n"
    "[bankswitch]\n"
    "$F000 - $FFFF\n"
    "[preload]\n"
    "$3000 - $30FF = $8800\n";

// A section of `count` one-block entries, "$0000 - $00FF = $<target>" and on,
// the targets counting up from `firstTarget` block by block.
inline std::string Entries(const char* header, int count, int firstTarget) {
    std::string text = std::string(header) + "\n";
    for (int i = 0; i < count; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "$%04X - $%04X = $%04X\n", i * 0x100, i * 0x100 + 0xFF,
                      firstTarget + i * 0x100);
        text += line;
    }
    return text;
}

}  // namespace kw::test
