#include "app/win32/input_hold.h"

namespace kw::win32 {
namespace {

// The hold of this thread; a filter hook carries no context of its own.
thread_local InputHold* t_active = nullptr;
thread_local HWND t_dialog = nullptr;

bool IsCancelKey(HWND dialog, const MSG& message) {
    const auto key = static_cast<UINT>(message.wParam);
    // Alt+F4 closes like the close box.
    if (key == VK_ESCAPE || (message.message == WM_SYSKEYDOWN && key == VK_F4)) return true;
    // The keys that press the focused "Cancel" (their characters too).
    return (key == VK_SPACE || key == VK_RETURN) && message.hwnd != dialog &&
           ::GetDlgCtrlID(message.hwnd) == IDCANCEL;
}

}  // namespace

bool HeldBack(HWND dialog, const MSG& message) {
    if (message.hwnd != dialog && !::IsChild(dialog, message.hwnd)) return false;
    if (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST)
        return !IsCancelKey(dialog, message);
    if (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST)
        return ::GetDlgCtrlID(message.hwnd) != IDCANCEL || message.hwnd == dialog;
    return false;
}

void InputHold::Begin(HWND dialog) {
    if (m_hook) return;
    t_active = this;
    t_dialog = dialog;
    m_hook = ::SetWindowsHookExW(WH_MSGFILTER, Filter, nullptr, ::GetCurrentThreadId());
}

void InputHold::End() {
    if (!m_hook) return;
    ::UnhookWindowsHookEx(m_hook);
    m_hook = nullptr;
    if (t_active == this) {
        t_active = nullptr;
        t_dialog = nullptr;
    }
}

LRESULT CALLBACK InputHold::Filter(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_DIALOGBOX && t_active &&
        HeldBack(t_dialog, *reinterpret_cast<const MSG*>(lParam)))
        return TRUE;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace kw::win32
