/*
 * Suggests a command for a mistyped first word. EditDistance computes a case-insensitive optimal
 * string alignment distance in a flat table. NearestCommand takes the closest command within two
 * edits, else the single command the typed text begins. UnknownCommandMessage builds the user's
 * message from that, listing every command when there is no suggestion.
 */
#include <algorithm>
#include <cctype>

#include "text.h"

namespace kw::cli {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edits that turn a into b: insertions, deletions, replacements and swaps of
// neighbours (optimal string alignment), letter case ignored.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Row-major table of (a.size()+1) x (b.size()+1); at(i, j) is the distance between the first i
    // characters of a and the first j of b.
    const std::size_t columns = b.size() + 1;
    std::vector<std::size_t> d((a.size() + 1) * columns);
    auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * columns + j]; };
    // From or to an empty prefix the distance is the other prefix's length.
    for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
    for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            // A swap of neighbours costs one. Example: "biuld" against "build" at "biu"/"bui"
            // takes at(1, 1) + 1 = 1, the final distance.
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
                Lower(a[i - 2]) == Lower(b[j - 1])) {
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
            }
        }
    }
    return at(a.size(), b.size());
}

bool BeginsWith(std::string_view name, std::string_view prefix) {
    // The size test keeps std::equal from reading past `name`.
    return prefix.size() <= name.size() &&
           std::equal(prefix.begin(), prefix.end(), name.begin(),
                      [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

std::optional<std::string> NearestCommand(std::string_view typed,
                                          const std::vector<std::string>& commands) {
    // Two edits: "dowload", "biuld", "port"; but "run" is not "ports".
    constexpr std::size_t kMostEdits = 2;
    std::optional<std::string> best;
    // Starts at 3, so only 0 to 2 edits win; the strict < keeps the earliest of equal candidates.
    std::size_t bestDistance = kMostEdits + 1;
    for (const std::string& command : commands) {
        const std::size_t distance = EditDistance(typed, command);
        // Fewer edits than letters typed, or a short word would match anything.
        if (distance < bestDistance && distance < typed.size()) {
            best = command;
            bestDistance = distance;
        }
    }
    // Every command begins with an empty word, so the prefix search is skipped for it.
    if (best || typed.empty()) return best;
    std::vector<std::string> begun;
    for (const std::string& command : commands) {
        if (BeginsWith(command, typed)) begun.push_back(command);
    }
    // Several matches, such as "b" for "build" and "bundle", are ambiguous: none.
    if (begun.size() == 1) return begun.front();
    return std::nullopt;
}

std::optional<std::string> UnknownCommandMessage(std::string_view typed,
                                                 const std::vector<std::string>& commands) {
    // The exact match is case-sensitive, unlike the suggestion search.
    if (typed.empty() || typed.front() == '-' ||
        std::find(commands.begin(), commands.end(), typed) != commands.end()) {
        return std::nullopt;
    }
    std::string message = "Unknown command \"" + std::string(typed) + "\": ";
    if (const std::optional<std::string> nearest = NearestCommand(typed, commands)) {
        message += "did you mean \"" + *nearest + "\"?";
    } else {
        message += "the commands are ";
        for (std::size_t i = 0; i < commands.size(); ++i) {
            // Example: {"a", "b", "c"} gives "a, b and c"; two give "a and b".
            message += (i == 0 ? "" : i + 1 == commands.size() ? " and " : ", ") + commands[i];
        }
        message += ".";
    }
    return message;
}

}  // namespace kw::cli
