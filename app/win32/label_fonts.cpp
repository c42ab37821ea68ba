/*
 * Shrinks the font of each static label whose text is wider than its client area, trying
 * half-point steps down to a floor, and keeps each font it assigns so that Release can delete it.
 * Fit walks the dialog's child windows with FitOne, which reads the label's current font and the
 * screen's vertical DPI to work in tenths of a point.
 */
#include "app/win32/label_fonts.h"

#include <cstdlib>
#include <string>

namespace kw::win32 {
namespace {

// The smallest a label may shrink to, in points.
constexpr int kMinPointsTimesTen = 65;

int TextWidth(HWND label, HFONT font) {
    const int length = ::GetWindowTextLengthW(label);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(label, text.data(), length + 1);
    const HDC dc = ::GetDC(label);
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), length, &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(label, dc);
    return size.cx;
}

int ClientWidth(HWND label) {
    RECT client{};
    ::GetClientRect(label, &client);
    return client.right;
}

HFONT FontOf(HWND window) {
    return reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
}

BOOL CALLBACK FitOne(HWND child, LPARAM context) {
    wchar_t kind[16] = {};
    ::GetClassNameW(child, kind, 16);
    if (_wcsicmp(kind, L"Static") != 0 || LabelTextFits(child)) return TRUE;
    auto& fonts = *reinterpret_cast<std::vector<HFONT>*>(context);

    LOGFONTW shape{};
    ::GetObjectW(FontOf(child), sizeof shape, &shape);
    const HDC dc = ::GetDC(child);
    const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(child, dc);
    // Half a point at a time, as long as it stays readable.
    for (int tenths = std::abs(shape.lfHeight) * 720 / dpi - 5; tenths >= kMinPointsTimesTen;
         tenths -= 5) {
        // Tenths of a point convert to pixels at 72 points per inch: a 13-pixel font at 96 DPI is
        // 97 tenths, so the first try is 92 tenths (12 pixels), then 87 (11 pixels).
        shape.lfHeight = -(tenths * dpi / 720);
        // A width of zero lets the font mapper match the new height.
        shape.lfWidth = 0;
        const HFONT smaller = ::CreateFontIndirectW(&shape);
        const bool fits = TextWidth(child, smaller) <= ClientWidth(child);
        // The last step at or above the floor is kept even if the text still does not fit.
        if (fits || tenths - 5 < kMinPointsTimesTen) {
            ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(smaller), FALSE);
            fonts.push_back(smaller);
            break;
        }
        ::DeleteObject(smaller);
    }
    return TRUE;
}

}  // namespace

bool LabelTextFits(HWND label) { return TextWidth(label, FontOf(label)) <= ClientWidth(label); }

void LabelFonts::Fit(HWND dialog) { ::EnumChildWindows(dialog, FitOne, reinterpret_cast<LPARAM>(&m_fonts)); }

void LabelFonts::Release() {
    for (const HFONT font : m_fonts) ::DeleteObject(font);
    m_fonts.clear();
}

}  // namespace kw::win32
