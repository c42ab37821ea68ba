#pragma once

#include <string>

#include "app/dialog_window.h"

namespace kw {

// The index of the first entry of list `id` equal to `text` in any letter
// case, searching the whole list from the top; -1 when none is.
int FindEntryExact(DialogWindow& window, int id, const std::string& text);

// Selects the first entry of list `id` that begins with `text` in any letter
// case (so an empty text selects the first entry); when none does, the
// selection stays as it was.
void SelectByPrefix(DialogWindow& window, int id, const std::string& text);

// Selects the first entry of list `id`, then the one equal to `saved` (or to
// `fallback` when `saved` is empty) in any letter case, when there is one.
void SelectSaved(DialogWindow& window, int id, const std::string& saved,
                 const std::string& fallback);

// The text of the selected entry of list `id`; empty when none is selected.
std::string SelectedEntry(DialogWindow& window, int id);

}  // namespace kw
