#pragma once

#include <QFont>
#include <QRect>

namespace kw {

// Dialog units of a font: a horizontal unit is a quarter of the font's average
// character width, a vertical one an eighth of its height, so a layout given
// in them keeps its proportions with any font and screen.
class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);

    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;

    int AverageCharWidth() const { return m_charWidth; }
    int CharHeight() const { return m_charHeight; }

  private:
    int m_charWidth;
    int m_charHeight;
};

}  // namespace kw
