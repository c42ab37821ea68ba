#include "app/qt/progress_ctrl.h"

namespace kw {

namespace {

// The row is 7 dialog units high, 7/8 of a line of the dialog font: the
// status uses a font that fits inside the bar's border.
constexpr double kStatusFontScale = 0.8;

}  // namespace

CProgressCtrl::CProgressCtrl(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
    // Separate blocks rather than a smooth bar; the status centred over them.
    setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid palette(mid); background: palette(base);"
        " color: palette(text); text-align: center; }"
        "QProgressBar::chunk { background: palette(highlight); width: 6px; margin: 1px; }"));
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * kStatusFontScale);
    setFont(small);
}

void CProgressCtrl::SetStatusText(const QString& text) {
    m_statusText = text;
    setTextVisible(!text.isEmpty());
    setAccessibleDescription(text);
    update();
}

void CProgressCtrl::StepIt() {
    int next = value() + m_step;
    if (next > maximum()) next = minimum() + (next - maximum());
    setValue(next);
}

}  // namespace kw
