/*
 * Matches and selects drop-down entries without regard to letter case, reading each entry through
 * the DialogWindow by index. BeginsWith underlies both the exact search, which adds a length
 * check, and the prefix selection.
 */
#include "app/combo_box_rules.h"

#include <algorithm>

namespace kw {

namespace {

// ASCII letters only: list entries are port names and rates.
char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameFolded(char a, char b) { return Fold(a) == Fold(b); }

bool BeginsWith(const std::string& entry, const std::string& prefix) {
    // The size check runs first so std::equal never reads past the end of a shorter entry; an
    // empty prefix matches every entry.
    return entry.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), entry.begin(), SameFolded);
}

}  // namespace

int FindEntryExact(DialogWindow& window, int id, const std::string& text) {
    const int count = window.EntryCount(id);
    for (int i = 0; i < count; ++i) {
        const std::string entry = window.EntryText(id, i);
        // Equal sizes plus a matching prefix mean the whole entry matches, so "com3" finds "COM3"
        // but not "COM30".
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

void SelectSaved(DialogWindow& window, int id, const std::string& saved,
                 const std::string& fallback) {
    // Selecting index 0 first leaves the first entry chosen when no name matches; on an empty list
    // nothing is selected.
    window.Select(id, 0);
    const std::string wanted = saved.empty() ? fallback : saved;
    if (wanted.empty()) return;
    const int index = FindEntryExact(window, id, wanted);
    if (index >= 0) window.Select(id, index);
}

std::string SelectedEntry(DialogWindow& window, int id) {
    const int index = window.Selection(id);
    return index >= 0 ? window.EntryText(id, index) : std::string();
}

}  // namespace kw
