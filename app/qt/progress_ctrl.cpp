#include "app/qt/progress_ctrl.h"

namespace kw {

CProgressCtrl::CProgressCtrl(QWidget* parent) : QProgressBar(parent) {
    // The status has a line of its own under the bar (IDC_STATUS).
    setTextVisible(false);
    // Separate blocks rather than a smooth bar.
    setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid palette(mid); background: palette(base); }"
        "QProgressBar::chunk { background: palette(highlight); width: 6px; margin: 1px; }"));
}

void CProgressCtrl::StepIt() {
    int next = value() + m_step;
    if (next > maximum()) next = minimum() + (next - maximum());
    setValue(next);
}

}  // namespace kw
