#include "text.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace kw::cli {

namespace {

constexpr std::string_view kEllipsis = "\xe2\x80\xa6";  // …, one column

// The head a cut keeps by default: a third of a wide column, none of a
// narrow one, where the end alone tells names apart.
constexpr std::size_t kHeadFrom = 16;  // columns

std::size_t DefaultHead(std::size_t columns) { return columns >= kHeadFrom ? columns / 3 : 0; }

// The bytes of the character at the start of `text`.
std::size_t CharacterBytes(std::string_view text) {
    char32_t code = 0;
    return std::max<std::size_t>(Utf8Length(text, code), 1);
}

// The longest end of `text` that fits in `columns`, starting at a character.
std::string_view LastColumns(std::string_view text, std::size_t columns) {
    std::size_t width = DisplayWidth(text);
    std::size_t at = 0;
    while (width > columns && at < text.size()) {
        const std::size_t bytes = CharacterBytes(text.substr(at));
        width -= DisplayWidth(text.substr(at, bytes));
        at += bytes;
    }
    return text.substr(at);
}

// The bytes at the start of every one of `names`, ending at a character.
std::size_t SharedStart(const std::vector<std::string>& names) {
    if (names.empty()) return 0;
    std::size_t shared = 0;
    for (;;) {
        const std::string_view first = std::string_view(names.front()).substr(shared);
        if (first.empty()) return shared;
        const std::size_t bytes = CharacterBytes(first);
        for (const std::string& name : names)
            if (std::string_view(name).substr(shared, bytes) != first.substr(0, bytes) ||
                name.size() == shared + bytes)
                return shared;
        shared += bytes;
    }
}

}  // namespace

std::string CutMiddle(std::string_view text, std::size_t columns, std::size_t head) {
    if (DisplayWidth(text) <= columns) return std::string(text);
    if (columns == 0) return std::string();
    const std::string start = FitWidth(text, std::min(head, columns - 1));
    const std::size_t rest = columns - 1 - DisplayWidth(start);
    return start + std::string(kEllipsis) + std::string(LastColumns(text, rest));
}

std::vector<std::string> DistinctCuts(const std::vector<std::string>& names, std::size_t columns) {
    // `skip` bytes of the start, which all names share, go into a leading
    // "…" when a cut at either end cannot reach where the names differ.
    const auto cut = [&](std::size_t head, std::size_t skip = 0) {
        std::vector<std::string> cuts;
        for (const std::string& name : names)
            cuts.push_back(
                skip == 0 ? CutMiddle(name, columns, head)
                          : std::string(kEllipsis) +
                                CutMiddle(std::string_view(name).substr(skip), columns - 1, head));
        return cuts;
    };
    const std::size_t distinct = std::set<std::string>(names.begin(), names.end()).size();
    const auto tells = [&](const std::vector<std::string>& cuts) {
        return std::set<std::string>(cuts.begin(), cuts.end()).size() == distinct;
    };
    const std::vector<std::string> usual = cut(DefaultHead(columns));
    if (tells(usual)) return usual;
    // Sliding the cut along the names keeps any one place where they differ.
    for (std::size_t head = 0; head < columns; ++head)
        if (std::vector<std::string> cuts = cut(head); tells(cuts)) return cuts;
    const std::size_t shared = SharedStart(names);
    for (std::size_t head = 0; shared > 0 && head + 1 < columns; ++head)
        if (std::vector<std::string> cuts = cut(head, shared); tells(cuts)) return cuts;
    return usual;
}

std::string FitFields(const std::vector<std::string>& fields, std::size_t columns) {
    if (fields.empty()) return std::string();
    std::string line = fields.front();
    if (DisplayWidth(line) > columns) return FitWidth(line, columns);
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const std::string longer = line + "  " + fields[i];
        if (DisplayWidth(longer) > columns) break;
        line = longer;
    }
    return line;
}

std::vector<std::size_t> RowsThatFit(const std::vector<int>& rank, std::size_t height) {
    std::vector<std::size_t> rows(rank.size());
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    if (rows.size() <= height) return rows;
    std::stable_sort(rows.begin(), rows.end(),
                     [&](std::size_t a, std::size_t b) { return rank[a] < rank[b]; });
    rows.resize(height > 0 ? height - 1 : 0);
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace kw::cli
