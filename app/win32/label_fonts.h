#pragma once

#include <windows.h>

#include <vector>

namespace kw::win32 {

// Fonts differ in how wide a text is next to their average character, and the
// template's labels are sized for the dialog font's: a label whose text would
// be cut gets a smaller copy of that font rather than moving any control.
class LabelFonts {
  public:
    LabelFonts() = default;
    LabelFonts(const LabelFonts&) = delete;
    LabelFonts& operator=(const LabelFonts&) = delete;
    ~LabelFonts() { Release(); }

    // Every static text of `dialog`, once its controls exist.
    void Fit(HWND dialog);
    // After the dialog's window is gone.
    void Release();

  private:
    std::vector<HFONT> m_fonts;
};

// Whether the whole text of `label` fits its width in its current font.
bool LabelTextFits(HWND label);

}  // namespace kw::win32
