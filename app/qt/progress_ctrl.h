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
    // One line written over the bar; empty shows none.
    void SetStatusText(const QString& text);
    // The bar's own text would put its number placeholders in; this one is
    // drawn as it is.
    QString text() const override { return m_statusText; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int m_step = 10;
    QString m_statusText;
};

}  // namespace kw
