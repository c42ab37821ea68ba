/*
 * Drives the animation control: OpenClip loads a clip resource from the program's own module, and
 * ShowBusy either shows and plays it or stops and hides it.
 */
#include "app/win32/busy_clip.h"

#include <commctrl.h>

namespace kw::win32 {

void BusyClip::OpenClip(int resourceId) {
    ::SendMessageW(m_control, ACM_OPENW, reinterpret_cast<WPARAM>(::GetModuleHandleW(nullptr)),
                   reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(resourceId)));
}

void BusyClip::ShowBusy(int flag) {
    // Any nonzero flag counts as busy.
    if (flag) {
        ::ShowWindow(m_control, SW_SHOW);
        // Every frame, repeated until stopped.
        ::SendMessageW(m_control, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));
    } else {
        ::SendMessageW(m_control, ACM_STOP, 0, 0);
        ::ShowWindow(m_control, SW_HIDE);
    }
}

}  // namespace kw::win32
