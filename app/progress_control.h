#pragma once

namespace kw {

// The download's progress bar control, shaped like the one the Windows
// dialog has: a range of steps, a step size, a position; shown or hidden.
class ProgressControl {
  public:
    virtual ~ProgressControl() = default;
    virtual void SetRange(int low, int high) = 0;
    virtual void SetStep(int step) = 0;
    virtual void SetPos(int pos) = 0;
    virtual void StepIt() = 0;
    virtual void Show(bool visible) = 0;
};

}  // namespace kw
