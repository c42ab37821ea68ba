#pragma once

namespace kw {

// The animation control that plays while a download runs. ShowBusy(1) shows
// it and plays the clip from its first frame, repeating; ShowBusy(0) stops and
// hides it.
class BusyAnimation {
  public:
    virtual ~BusyAnimation() = default;
    // Loads clip `resourceId` (IDR_BUSY_CLIP) into the hidden control without
    // playing it. A clip that cannot be loaded gives no message; the control
    // then shows nothing.
    virtual void OpenClip(int resourceId) = 0;
    virtual void ShowBusy(int flag) = 0;
};

}  // namespace kw
