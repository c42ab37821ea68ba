#include "app/win32/status_text.h"

#include <algorithm>

#include "platform/wide_text.h"

namespace kw::win32 {

namespace {

constexpr int kPadding = 4;  // pixels each side of the text

}  // namespace

void StatusText::Attach(HWND progressBar) {
    if (m_text) ::DestroyWindow(m_text);
    if (m_font) ::DeleteObject(m_font);
    m_text = nullptr;
    m_font = nullptr;
    m_bar = progressBar;
    if (!m_bar) return;
    // The bar repaints its blocks at every step; the text on it must not be
    // painted over.
    ::SetWindowLongPtrW(m_bar, GWL_STYLE, ::GetWindowLongPtrW(m_bar, GWL_STYLE) | WS_CLIPCHILDREN);
    RECT bar{};
    ::GetClientRect(m_bar, &bar);
    // The dialog's font at the bar's height (7 dialog units, less than a line).
    LOGFONTW font{};
    const auto dialogFont =
        reinterpret_cast<HFONT>(::SendMessageW(::GetParent(m_bar), WM_GETFONT, 0, 0));
    ::GetObjectW(dialogFont ? static_cast<HGDIOBJ>(dialogFont) : ::GetStockObject(DEFAULT_GUI_FONT),
                 sizeof font, &font);
    font.lfHeight = -std::max<LONG>(6, bar.bottom - bar.top);
    font.lfWidth = 0;
    m_font = ::CreateFontIndirectW(&font);
    m_text = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_CENTER | SS_NOPREFIX, 0, 0, 0, 0,
                               m_bar, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(m_text, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
}

void StatusText::SetStatus(const std::string& text) {
    if (!m_text) return;
    const std::wstring wide = Widen(text);
    ::SetWindowTextW(m_text, wide.c_str());
    if (wide.empty()) {
        ::ShowWindow(m_text, SW_HIDE);
        return;
    }
    RECT bar{};
    ::GetClientRect(m_bar, &bar);
    SIZE extent{};
    const HDC dc = ::GetDC(m_text);
    const HGDIOBJ old = ::SelectObject(dc, m_font);
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_text, dc);
    const int width = std::min<int>(extent.cx + 2 * kPadding, bar.right - bar.left);
    const int height = bar.bottom - bar.top;
    ::SetWindowPos(m_text, nullptr, (bar.right - bar.left - width) / 2, 0, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ::InvalidateRect(m_text, nullptr, TRUE);
}

}  // namespace kw::win32
