#pragma once

#include <windows.h>

namespace kw::win32 {

// While a download runs the dialog takes no input but a cancel: Esc, "Exit"
// (clicked, or Space or Enter while it has the focus) and the close box get
// through, keys and clicks meant for anything else in
// the dialog are dropped. Works on the thread that calls Begin, through a
// message filter of the dialog's modal loop.
class InputHold {
  public:
    InputHold() = default;
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;
    ~InputHold() { End(); }

    void Begin(HWND dialog);
    void End();

  private:
    static LRESULT CALLBACK Filter(int code, WPARAM wParam, LPARAM lParam);

    HHOOK m_hook = nullptr;
};

// Whether `message` is input for `dialog` or one of its controls that a
// running download holds back.
bool HeldBack(HWND dialog, const MSG& message);

}  // namespace kw::win32
