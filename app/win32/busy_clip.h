#pragma once

#include <windows.h>

#include "app/busy_animation.h"

namespace kw::win32 {

// The busy animation, control 1005 ("SysAnimate32"), which plays the clip on
// a thread of its own. Called on the UI thread.
class BusyClip : public BusyAnimation {
  public:
    void Attach(HWND control) { m_control = control; }

    void OpenClip(int resourceId) override;
    void ShowBusy(int flag) override;

  private:
    HWND m_control = nullptr;
};

}  // namespace kw::win32
