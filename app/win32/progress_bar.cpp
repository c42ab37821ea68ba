/*
 * Forwards each ProgressControl call as a message to the control given to Attach, which must come
 * first. StepIt repaints the bar at once, and Show repaints the parent, whose area the bar covers
 * or uncovers.
 */
#include "app/win32/progress_bar.h"

#include <commctrl.h>

namespace kw::win32 {

void ProgressBar::SetRange(int low, int high) {
    ::SendMessageW(m_control, PBM_SETRANGE32, static_cast<WPARAM>(low), high);
}

void ProgressBar::SetStep(int step) {
    ::SendMessageW(m_control, PBM_SETSTEP, static_cast<WPARAM>(step), 0);
}

void ProgressBar::SetPos(int pos) {
    ::SendMessageW(m_control, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
}

void ProgressBar::StepIt() {
    ::SendMessageW(m_control, PBM_STEPIT, 0, 0);
    // The download keeps the UI thread busy between steps: paint now.
    ::UpdateWindow(m_control);
}

void ProgressBar::Show(bool visible) {
    ::ShowWindow(m_control, visible ? SW_SHOW : SW_HIDE);
    ::UpdateWindow(::GetParent(m_control));
}

}  // namespace kw::win32
