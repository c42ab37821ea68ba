#include "app/combo_box_rules.h"

#include <algorithm>

namespace kw {

namespace {

// ASCII letters only: list entries are port names and rates.
char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameFolded(char a, char b) { return Fold(a) == Fold(b); }

bool BeginsWith(const std::string& entry, const std::string& prefix) {
    return entry.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), entry.begin(), SameFolded);
}

}  // namespace

int FindEntryExact(DialogWindow& window, int id, const std::string& text) {
    const int count = window.EntryCount(id);
    for (int i = 0; i < count; ++i) {
        const std::string entry = window.EntryText(id, i);
        if (entry.size() == text.size() && BeginsWith(entry, text)) return i;
    }
    return -1;
}

void SelectByPrefix(DialogWindow& window, int id, const std::string& text) {
    const int count = window.EntryCount(id);
    for (int i = 0; i < count; ++i) {
        if (BeginsWith(window.EntryText(id, i), text)) {
            window.Select(id, i);
            return;
        }
    }
}

}  // namespace kw
