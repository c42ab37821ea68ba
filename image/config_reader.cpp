#include <array>
#include <cstring>

#include "rom_builder.h"

namespace kw {

namespace {

using CharSet = std::array<bool, 256>;

constexpr CharSet MakeSet(std::string_view chars) {
    CharSet set{};
    for (char c : chars) set[static_cast<unsigned char>(c)] = true;
    return set;
}

constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr CharSet kHexSet = MakeSet(kHexDigits);

bool IsHexDigit(char c) { return kHexSet[static_cast<unsigned char>(c)]; }

enum Section { kMapping, kMemAttr, kBankSwitch, kPreload, kSectionCount };
constexpr std::string_view kHeaders[kSectionCount] = {"[mapping]", "[memattr]", "[bankswitch]",
                                                      "[preload]"};

// The first `c` in [from, to) of `text`, or npos.
std::size_t FindBetween(std::string_view text, char c, std::size_t from, std::size_t to) {
    return text.substr(0, to).find(c, from);
}

}  // namespace

// While a ";" stands before the first wanted character, the text is cut after its
// first line feed; a failed search keeps the cuts made so far. No search looks
// past the wanted character (or, once a comment hides it, past the line feed
// that ends the comment), and each resumes where the previous one stopped: every
// byte is looked at a bounded number of times, however many entries or comments
// the text holds.
bool SkipToAnyOf(std::string_view& text, std::string_view set) {
    const bool single = set.size() == 1;
    CharSet other{};
    if (!single && set != kHexDigits) other = MakeSet(set);
    const CharSet& wanted = set == kHexDigits ? kHexSet : other;
    auto nextWanted = [&](std::size_t from) {
        if (single) return std::min(text.find(set[0], from), text.size());
        while (from < text.size() && !wanted[static_cast<unsigned char>(text[from])]) ++from;
        return from;
    };
    std::size_t found = nextWanted(0);
    if (found == text.size()) return false;
    std::size_t cut = 0;
    std::size_t semicolon = FindBetween(text, ';', 0, found);
    while (semicolon != std::string_view::npos) {
        const std::size_t lineFeed = text.find('\n', cut);
        if (lineFeed == std::string_view::npos) {
            text.remove_prefix(cut);
            return false;
        }
        cut = lineFeed + 1;
        if (found < cut) {
            found = nextWanted(cut);
            if (found == text.size()) {
                text.remove_prefix(cut);
                return false;
            }
        }
        if (semicolon < cut) semicolon = FindBetween(text, ';', cut, found);
    }
    text.remove_prefix(found);
    return true;
}

bool ReadHexValue(std::string_view& text, int& value, bool dollarRequired) {
    if (dollarRequired && !SkipToAnyOf(text, "$")) return false;
    if (!SkipToAnyOf(text, kHexDigits)) return false;
    std::size_t run = 0;
    while (run < text.size() && run < 5 && IsHexDigit(text[run])) ++run;
    if (run >= 5) return false;  // leading zeros count: $01000 is refused
    int parsed = 0;
    for (std::size_t i = 0; i < run; ++i)
        parsed = parsed * 16 + static_cast<int>(kHexDigits.find(text[i]));
    text.remove_prefix(run);
    value = parsed;
    return true;
}

int CRomBuilder::ParseConfig(File& file) {
    const std::uint64_t length = file.GetLength();
    std::string content(static_cast<std::size_t>(length), '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        const std::size_t n = file.Read(content.data() + got, content.size() - got);
        if (n == 0) break;
        got += n;
    }
    // The text ends at the first zero byte.
    const std::string_view text(content.data(), strnlen(content.data(), got));

    std::size_t headerPos[kSectionCount];
    for (int s = 0; s < kSectionCount; ++s) headerPos[s] = text.find(kHeaders[s]);
    if (headerPos[kMapping] == std::string_view::npos) return 0;

    std::string_view sections[kSectionCount];
    for (int s = 0; s < kSectionCount; ++s) {
        if (headerPos[s] == std::string_view::npos) continue;
        std::size_t end = text.size();
        for (int o = 0; o < kSectionCount; ++o)
            if (o != s && headerPos[o] != std::string_view::npos && headerPos[o] > headerPos[s])
                end = std::min(end, headerPos[o]);
        sections[s] = text.substr(headerPos[s], end - headerPos[s]);
    }

    int result = 0;
    for (Section s : {kMapping, kPreload, kMemAttr, kBankSwitch}) {
        std::string_view& rest = sections[s];
        for (;;) {
            int first = 0;
            int last = 0;
            int target = 0;
            if (!ReadHexValue(rest, first, true)) break;
            if (!SkipToAnyOf(rest, "-")) break;
            if (!ReadHexValue(rest, last, true)) break;
            if (s == kBankSwitch) {
                MarkRange(static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last),
                          kFlagBankSwitch);
                continue;
            }
            if (!SkipToAnyOf(rest, "=")) break;
            if (s == kMemAttr) {
                if (!ReadHexValue(rest, target, false)) break;
                MarkRange(static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last),
                          kFlagMemAttr);
                continue;
            }
            if (!ReadHexValue(rest, target, true)) break;
            if (m_nSegments >= kMaxSegments)
                throw ImageError("Too many segments: at most " + std::to_string(kMaxSegments) +
                                 " segments are allowed!");
            RomSegment& segment = m_segments[m_nSegments];
            segment.wStart = static_cast<std::uint16_t>(target);
            segment.wEnd = static_cast<std::uint16_t>(target - first + last);
            if (s == kMapping) MarkRange(segment.wStart, segment.wEnd, kFlagMapped);
            ++m_nSegments;
            result = 1;
        }
    }
    return result;
}

}  // namespace kw
