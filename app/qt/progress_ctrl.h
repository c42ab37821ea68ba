#pragma once

#include <QProgressBar>

namespace kw {

// A segmented progress bar with the platform control's step operation.
class CProgressCtrl : public QProgressBar {
    Q_OBJECT

  public:
    explicit CProgressCtrl(QWidget* parent = nullptr);

    void SetStep(int step) { m_step = step; }
    // Advances by the step; past the top it starts again from the bottom.
    void StepIt();

  private:
    int m_step = 10;
};

}  // namespace kw
