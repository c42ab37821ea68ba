#pragma once

#include <windows.h>

#include "app/progress_control.h"

namespace kw::win32 {

// The download's progress bar, control 1007 ("msctls_progress32"). Called on
// the UI thread.
class ProgressBar : public ProgressControl {
  public:
    void Attach(HWND control) { m_control = control; }

    void SetRange(int low, int high) override;
    void SetStep(int step) override;
    void SetPos(int pos) override;
    void StepIt() override;
    void Show(bool visible) override;

  private:
    HWND m_control = nullptr;
};

}  // namespace kw::win32
