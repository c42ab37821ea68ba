#include "app/qt/dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace kw {

namespace {

// a * b / c rounded to nearest, half away from zero.
int MulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Average over both cases, rounded: (width / 26 + 1) / 2.
    m_charWidth = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    m_charHeight = metrics.height();
}

int DialogUnits::X(int units) const { return MulDiv(units, m_charWidth, 4); }

int DialogUnits::Y(int units) const { return MulDiv(units, m_charHeight, 8); }

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
}

}  // namespace kw
