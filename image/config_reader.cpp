#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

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

namespace {

enum class HexRead { kOk, kNoDollar, kNoDigit, kTooLong };

// ReadHexValue that tells why it failed. `at` receives where the number begins
// (its "$" when one is required); it stays null when no "$" was found.
HexRead ReadHex(std::string_view& text, int& value, bool dollarRequired, const char*& at) {
    at = nullptr;
    if (dollarRequired) {
        if (!SkipToAnyOf(text, "$")) return HexRead::kNoDollar;
        at = text.data();
    }
    if (!SkipToAnyOf(text, kHexDigits)) return HexRead::kNoDigit;
    if (!at) at = text.data();
    std::size_t run = 0;
    while (run < text.size() && run < 5 && IsHexDigit(text[run])) ++run;
    if (run >= 5) return HexRead::kTooLong;  // leading zeros count: $01000 is refused
    int parsed = 0;
    for (std::size_t i = 0; i < run; ++i)
        parsed = parsed * 16 + (text[i] <= '9' ? text[i] - '0' : text[i] - 'A' + 10);
    text.remove_prefix(run);
    value = parsed;
    return HexRead::kOk;
}

struct Entry {
    int first = 0;
    int last = 0;
    int target = 0;  // the value of a [memattr] entry
    const char* at = nullptr;
};

enum class EntryEnd { kComplete, kNoMore, kBroken };

EntryEnd Broken(HexRead read, std::string_view rest, const std::string& what, std::string& why) {
    if (read == HexRead::kTooLong) {
        std::size_t run = 0;
        while (run < rest.size() && run < 12 && IsHexDigit(rest[run])) ++run;
        why = "the " + what + " " + std::string(rest.substr(0, run)) + (run == 12 ? "..." : "") +
              " has more than four digits";
    } else {
        why = "no " + what + " follows";
    }
    return EntryEnd::kBroken;
}

// One entry of section `s`. kNoMore when no "$" is left: the section's
// ordinary end. On kBroken `why` tells what stopped it.
EntryEnd ReadEntry(std::string_view& rest, Section s, Entry& e, std::string& why) {
    const char* at = nullptr;
    const HexRead first = ReadHex(rest, e.first, true, e.at);
    if (first == HexRead::kNoDollar) return EntryEnd::kNoMore;
    if (first != HexRead::kOk) return Broken(first, rest, "first address", why);
    if (!SkipToAnyOf(rest, "-")) return Broken(HexRead::kNoDollar, rest, "\"-\"", why);
    const HexRead last = ReadHex(rest, e.last, true, at);
    if (last != HexRead::kOk) return Broken(last, rest, "last address", why);
    if (s == kBankSwitch) return EntryEnd::kComplete;
    if (!SkipToAnyOf(rest, "=")) return Broken(HexRead::kNoDollar, rest, "\"=\"", why);
    const HexRead third = ReadHex(rest, e.target, s != kMemAttr, at);
    if (third != HexRead::kOk)
        return Broken(third, rest, s == kMemAttr ? "value" : "target address", why);
    return EntryEnd::kComplete;
}

// Line numbers of places in the text, counted on from the place asked before.
class LineCounter {
  public:
    explicit LineCounter(std::string_view text) : m_text(text) {}
    unsigned LineOf(const char* place) {
        const auto pos = static_cast<std::size_t>(place - m_text.data());
        if (pos < m_pos) {
            m_pos = 0;
            m_line = 1;
        }
        m_line += static_cast<unsigned>(
            std::count(m_text.begin() + static_cast<std::ptrdiff_t>(m_pos),
                       m_text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
        m_pos = pos;
        return m_line;
    }
    unsigned LineAt(std::size_t pos) { return LineOf(m_text.data() + pos); }

  private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    unsigned m_line = 1;
};

bool Found(std::size_t pos) { return pos != std::string_view::npos; }

// Where `header` stands in `text` written in other letters' case ("[Mapping]"),
// npos when nowhere. Headers are read in lower case only.
std::size_t FindInOtherCase(std::string_view text, std::string_view header) {
    const auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    const auto at = std::search(text.begin(), text.end(), header.begin(), header.end(), same);
    return at == text.end() ? std::string_view::npos : static_cast<std::size_t>(at - text.begin());
}

// The comment that ended a section's reading although entries follow it
// behind carriage returns (a file whose line ends are carriage returns alone):
// a comment runs to a line feed, and none comes. npos when the section simply
// had no more entries. `rest` is what the section's reading left.
std::size_t CommentWithoutLineFeed(std::string_view rest) {
    const std::size_t semicolon = rest.find(';');
    if (!Found(semicolon) || Found(rest.find('\n', semicolon))) return std::string_view::npos;
    const std::size_t carriageReturn = rest.find('\r', semicolon);
    if (!Found(carriageReturn) || !Found(rest.find('$', carriageReturn)))
        return std::string_view::npos;
    return semicolon;
}

}  // namespace

bool ReadHexValue(std::string_view& text, int& value, bool dollarRequired) {
    const char* at = nullptr;
    return ReadHex(text, value, dollarRequired, at) == HexRead::kOk;
}

int CRomBuilder::ParseConfig(File& file) {
    const std::uint64_t length = file.GetLength();
    if (length > kMaxConfigBytes)
        throw ImageError("The configuration file is " + std::to_string(length) +
                         " bytes, more than the " + std::to_string(kMaxConfigBytes) +
                         " bytes allowed!");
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
    LineCounter lines(text);
    if (m_notes) {
        for (int s = 0; s < kSectionCount; ++s) {
            if (Found(headerPos[s])) continue;
            const std::size_t other = FindInOtherCase(text, kHeaders[s]);
            if (!Found(other)) continue;
            const std::string written(text.substr(other, kHeaders[s].size()));
            Note(BuildNote::Kind::kNote, lines.LineAt(other),
                 written + " is not read as " + std::string(kHeaders[s]) +
                     ": section headers are read in lower case only");
        }
    }
    if (!Found(headerPos[kMapping])) return 0;

    std::string_view sections[kSectionCount];
    for (int s = 0; s < kSectionCount; ++s) {
        if (!Found(headerPos[s])) continue;
        std::size_t end = text.size();
        for (int o = 0; o < kSectionCount; ++o)
            if (o != s && Found(headerPos[o]) && headerPos[o] > headerPos[s])
                end = std::min(end, headerPos[o]);
        sections[s] = text.substr(headerPos[s], end - headerPos[s]);
    }

    std::vector<BuildNote> warnings;
    auto warn = [&](unsigned line, std::string why) {
        warnings.push_back({BuildNote::Kind::kWarning, m_configPath, line, std::move(why)});
    };
    const std::uint32_t firstNew = m_nSegments;
    int result = 0;
    for (Section s : {kMapping, kPreload, kMemAttr, kBankSwitch}) {
        std::string_view& rest = sections[s];
        for (;;) {
            Entry e;
            std::string why;
            const EntryEnd end = ReadEntry(rest, s, e, why);
            if (end == EntryEnd::kNoMore) {
                if (const std::size_t comment = CommentWithoutLineFeed(rest);
                    m_notes && Found(comment))
                    warnings.push_back(
                        {BuildNote::Kind::kNote, m_configPath,
                         lines.LineOf(rest.data() + comment),
                         "the " + std::string(kHeaders[s]) +
                             " section ends at this comment: no line feed follows it, and a "
                             "carriage return alone does not end it; the rest of the section "
                             "is not read"});
                break;
            }
            if (end == EntryEnd::kBroken) {
                if (m_notes)
                    warn(lines.LineOf(e.at), "the " + std::string(kHeaders[s]) +
                                                 " section ends at this entry: " + why +
                                                 "; the rest of the section is not read");
                break;
            }
            const auto first = static_cast<std::uint16_t>(e.first);
            const auto last = static_cast<std::uint16_t>(e.last);
            if (s == kBankSwitch || s == kMemAttr) {
                MarkRange(first, last, s == kBankSwitch ? kFlagBankSwitch : kFlagMemAttr);
                continue;
            }
            if (m_nSegments >= kMaxSegments)
                throw ImageError("Too many segments: at most " + std::to_string(kMaxSegments) +
                                 " segments are allowed!");
            RomSegment& segment = m_segments[m_nSegments];
            segment.wStart = static_cast<std::uint16_t>(e.target);
            segment.wEnd = static_cast<std::uint16_t>(e.target - e.first + e.last);
            m_sources[m_nSegments] = {true,   kHeaders[s], e.first,
                                      e.last, e.target,    lines.LineOf(e.at)};
            if (s == kMapping) MarkRange(segment.wStart, segment.wEnd, kFlagMapped);
            ++m_nSegments;
            result = 1;
        }
    }

    if (m_notes) {
        // The section a place in the text belongs to, kSectionCount for none.
        auto sectionAt = [&](std::size_t pos) {
            int section = kSectionCount;
            for (int o = 0; o < kSectionCount; ++o)
                if (Found(headerPos[o]) && headerPos[o] <= pos &&
                    (section == kSectionCount || headerPos[o] > headerPos[section]))
                    section = o;
            return section;
        };
        for (int s = 0; s < kSectionCount; ++s) {
            if (!Found(headerPos[s])) continue;
            const std::size_t again = text.find(kHeaders[s], headerPos[s] + 1);
            if (!Found(again)) continue;
            const unsigned firstLine = lines.LineAt(headerPos[s]);
            warn(lines.LineAt(again), std::string(kHeaders[s]) +
                                          " appears again: only the one on line " +
                                          std::to_string(firstLine) +
                                          " opens its section; this one is read as text of the " +
                                          std::string(kHeaders[sectionAt(again)]) + " section");
        }
        WarnOverlaps(firstNew, warnings);
        // In the order of the file, as the user reads it.
        std::stable_sort(warnings.begin(), warnings.end(),
                         [](const BuildNote& a, const BuildNote& b) { return a.line < b.line; });
        for (const BuildNote& note : warnings) m_notes->Add(note);
    }
    return result;
}

}  // namespace kw
