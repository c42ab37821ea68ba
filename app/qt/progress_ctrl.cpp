#include "app/qt/progress_ctrl.h"

#include <QPainter>
#include <algorithm>

namespace kw {

namespace {

constexpr int kTextPadding = 4;  // pixels each side of the status text

}  // namespace

CProgressCtrl::CProgressCtrl(QWidget* parent) : QProgressBar(parent) {
    // The status is drawn by paintEvent, over the blocks.
    setTextVisible(false);
    // Separate blocks rather than a smooth bar.
    setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid palette(mid); background: palette(base); }"
        "QProgressBar::chunk { background: palette(highlight); width: 6px; margin: 1px; }"));
}

void CProgressCtrl::SetStatusText(const QString& text) {
    m_statusText = text;
    setAccessibleDescription(text);
    update();
}

// The row is 7 dialog units high, less than a line of the dialog font: the
// text takes the bar's height, on a patch of the base colour so that it reads
// over the blocks on any palette.
void CProgressCtrl::paintEvent(QPaintEvent* event) {
    QProgressBar::paintEvent(event);
    if (m_statusText.isEmpty()) return;
    QPainter painter(this);
    QFont small = font();
    small.setPixelSize(std::max(6, height() - 2));
    painter.setFont(small);
    const QFontMetrics metrics(small);
    const QString shown =
        metrics.elidedText(m_statusText, Qt::ElideRight, width() - 2 * kTextPadding - 2);
    QRect patch(0, 1, metrics.horizontalAdvance(shown) + 2 * kTextPadding, height() - 2);
    patch.moveCenter(rect().center());
    QColor base = palette().color(QPalette::Base);
    base.setAlpha(225);
    painter.fillRect(patch, base);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(patch, Qt::AlignCenter, shown);
}

void CProgressCtrl::StepIt() {
    int next = value() + m_step;
    if (next > maximum()) next = minimum() + (next - maximum());
    setValue(next);
}

}  // namespace kw
