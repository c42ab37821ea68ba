/*
 * Implements the dialog's control interface as window messages to the child controls of one dialog
 * handle, converting between the interface's UTF-8 strings and the UTF-16 the controls use.
 * Combo-box calls go through Send, which addresses a control by its ID. A single tooltip window,
 * made on the first SetToolTip, holds every control's tip. Attach sets the handle that every other
 * call uses, and is called again with nullptr when the dialog goes.
 */
#include "app/win32/dialog_window.h"

#include <commctrl.h>

#include <tuple>

#include "platform/wide_text.h"

namespace kw::win32 {

LRESULT Win32DialogWindow::Send(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendDlgItemMessageW(m_dialog, id, message, wParam, lParam);
}

std::string Win32DialogWindow::ControlText(int id) {
    const HWND control = ::GetDlgItem(m_dialog, id);
    // The buffer has room for the reported length plus the NUL that GetWindowTextW writes, and the
    // copied count, which excludes the NUL, trims it: a 5-character text gives a 6-wide buffer and
    // a 5-character result.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
}

void Win32DialogWindow::SetControlText(int id, const std::string& text) {
    ::SetDlgItemTextW(m_dialog, id, Widen(text).c_str());
}

void Win32DialogWindow::EnableControl(int id, bool enabled) {
    const HWND control = ::GetDlgItem(m_dialog, id);
    // Moving the focus before disabling keeps it off a control that can no longer take keystrokes;
    // wParam 0 with lParam FALSE picks the next tab stop.
    if (!enabled && ::GetFocus() == control) ::SendMessageW(m_dialog, WM_NEXTDLGCTL, 0, FALSE);
    ::EnableWindow(control, enabled ? TRUE : FALSE);
}

void Win32DialogWindow::SetToolTip(int id, const std::string& text) {
    const HWND control = ::GetDlgItem(m_dialog, id);
    if (!control) return;
    // One tooltip window serves every control; it belongs to the dialog, so it goes when the
    // dialog is destroyed.
    if (!m_toolTips) {
        m_toolTips = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                       CW_USEDEFAULT, m_dialog, nullptr, nullptr, nullptr);
        // A width makes the tips wrap at their '\n's (pixels).
        ::SendMessageW(m_toolTips, TTM_SETMAXTIPWIDTH, 0, 400);
    }
    std::wstring wide = Widen(text);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // The tool is keyed by the control's handle, and the tooltip subclasses the control to see its
    // mouse moves itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = wide.data();
    ::SendMessageW(m_toolTips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (!wide.empty()) ::SendMessageW(m_toolTips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Win32DialogWindow::ClearEntries(int id) { Send(id, CB_RESETCONTENT); }

void Win32DialogWindow::AddEntry(int id, const std::string& entry) {
    const std::wstring wide = Widen(entry);
    Send(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

int Win32DialogWindow::EntryCount(int id) {
    const LRESULT count = Send(id, CB_GETCOUNT);
    // A failed count reads as an empty list.
    return count == CB_ERR ? 0 : static_cast<int>(count);
}

std::string Win32DialogWindow::EntryText(int id, int index) {
    const LRESULT length = Send(id, CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    // An index out of range gives an empty text.
    if (length == CB_ERR) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied =
        Send(id, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied == CB_ERR ? 0 : static_cast<std::size_t>(copied));
    return Narrow(text);
}

int Win32DialogWindow::Selection(int id) {
    const LRESULT index = Send(id, CB_GETCURSEL);
    return index == CB_ERR ? -1 : static_cast<int>(index);
}

void Win32DialogWindow::Select(int id, int index) {
    // CB_SETCURSEL with -1, or past the end, clears the selection.
    Send(id, CB_SETCURSEL, static_cast<WPARAM>(index));
}

void Win32DialogWindow::FocusControl(int id) {
    // WM_NEXTDLGCTL, unlike SetFocus, also moves the default button's frame.
    ::SendMessageW(m_dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(m_dialog, id)),
                   TRUE);
}

void Win32DialogWindow::SetIcon(int resourceId) {
    const HINSTANCE module = ::GetModuleHandleW(nullptr);
    // Each size drawn for it, not one image scaled by the system.
    for (const auto& [which, width, height] :
         {std::tuple{ICON_BIG, SM_CXICON, SM_CYICON}, std::tuple{ICON_SMALL, SM_CXSMICON, SM_CYSMICON}}) {
        // LR_SHARED leaves the loaded icons to the system, so none are destroyed here.
        const HANDLE icon = ::LoadImageW(module, MAKEINTRESOURCEW(resourceId), IMAGE_ICON,
                                         ::GetSystemMetrics(width), ::GetSystemMetrics(height),
                                         LR_SHARED);
        ::SendMessageW(m_dialog, WM_SETICON, static_cast<WPARAM>(which),
                       reinterpret_cast<LPARAM>(icon));
    }
}

void Win32DialogWindow::EndDialog(int result) { ::EndDialog(m_dialog, result); }

void Win32DialogWindow::Attach(HWND dialog) {
    m_dialog = dialog;
    m_toolTips = nullptr;  // a child of the old dialog, gone with it
}

}  // namespace kw::win32
