/*
 * Adapters between the download logic's ProgressControl, StatusLine and BusyAnimation interfaces
 * and the dialog's Qt widgets. Each one holds only references, so the widgets, which are created
 * with the dialog, must outlive it.
 */
#pragma once

#include <QWidget>

#include "app/busy_animation.h"
#include "app/progress_control.h"
#include "app/status_line.h"

namespace kw {

class CAnimateCtrl;
class CProgressCtrl;

// The download's progress bar.
class QtProgress : public ProgressControl {
  public:
    // The dialog is kept so that Show can repaint all of it, not just the bar.
    QtProgress(CProgressCtrl& bar, QWidget& dialog) : m_bar(bar), m_dialog(dialog) {}
    void SetRange(int low, int high) override;
    void SetStep(int step) override;
    void SetPos(int pos) override;
    void StepIt() override;
    void Show(bool visible) override;

  private:
    CProgressCtrl& m_bar;
    QWidget& m_dialog;
};

// The status line, written inside the progress bar's row (the bar's text).
class QtStatusLine : public StatusLine {
  public:
    explicit QtStatusLine(CProgressCtrl& bar) : m_bar(bar) {}
    void SetStatus(const std::string& text) override;

  private:
    CProgressCtrl& m_bar;
};

// The busy animation.
class QtBusyAnimation : public BusyAnimation {
  public:
    // ShowBusy both plays and reveals the animation, and both stops and hides it, so it is visible
    // only while busy.
    explicit QtBusyAnimation(CAnimateCtrl& animation) : m_animation(animation) {}
    void OpenClip(int resourceId) override;
    void ShowBusy(int flag) override;

  private:
    CAnimateCtrl& m_animation;
};

}  // namespace kw
