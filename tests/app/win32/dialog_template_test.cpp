// Dialog 102 as the system builds it from the program's resources: controls
// found by number, their classes, texts, styles, places in dialog units and
// tab order; the icon, the clip, the rate list and the version.
#include <commctrl.h>

#include <cwchar>

#include "app/resource_ids.h"
#include "tests/app/win32/dialog_fixture.h"

namespace kw::test {
namespace {

struct ControlCase {
    int id;  // -1: a static text without a number of its own
    const wchar_t* className;
    const wchar_t* text;
    int x, y, width, height;  // dialog units
    DWORD style;              // everything the control carries
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kEdit = kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
constexpr DWORD kList = kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;

// In template order, which is the order of the dialog's child windows.
const ControlCase kControls[] = {
    {-1, L"Static", L"Binary File Name:", 5, 8, 56, 8, kChild | SS_LEFT | WS_GROUP},
    {IDC_BINARY, L"Edit", L"", 64, 5, 170, 14, kEdit},
    {IDC_BROWSE_BINARY, L"Button", L"...", 240, 5, 15, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {-1, L"Static", L"Config File Name:", 5, 25, 56, 8, kChild | SS_LEFT | WS_GROUP},
    {IDC_CONFIG, L"Edit", L"", 64, 22, 170, 14, kEdit},
    {IDC_BROWSE_CONFIG, L"Button", L"...", 240, 22, 15, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {-1, L"Static", L"Port:", 5, 41, 56, 8, kChild | SS_RIGHT | WS_GROUP},
    {IDC_PORT, L"ComboBox", L"", 64, 39, 57, 42, kList | CBS_SORT},
    {-1, L"Static", L"Baud Rate:", 137, 41, 37, 8, kChild | SS_LEFT | WS_GROUP},
    {IDC_BAUD, L"ComboBox", L"", 177, 39, 57, 102, kList},
    {IDOK, L"Button", L"Download", 262, 5, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {IDCANCEL, L"Button", L"Exit", 262, 22, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {IDC_PROGRESS, PROGRESS_CLASSW, L"Progress1", 5, 57, 257, 7, WS_CHILD},
    {IDC_ANIMATE, ANIMATE_CLASSW, L"Animate1", 278, 44, 20, 20, WS_CHILD},
};

RECT DialogUnits(HWND dialog, int x, int y, int width, int height) {
    RECT rect{x, y, x + width, y + height};
    ::MapDialogRect(dialog, &rect);
    return rect;
}

// A window's rectangle in the client coordinates of `dialog`.
RECT InDialog(HWND dialog, HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window) {
    wchar_t text[128] = {};
    ::GetWindowTextW(window, text, 128);
    return text;
}

class DialogTemplateTest : public DialogFixture {};

TEST_F(DialogTemplateTest, ControlsAreTheTemplatesInOrderKindTextStyleAndPlace) {
    Run([](HWND dialog) {
        HWND child = ::GetWindow(dialog, GW_CHILD);
        for (const ControlCase& c : kControls) {
            SCOPED_TRACE(testing::Message() << "control " << c.id << " " << Narrow(c.text));
            ASSERT_NE(child, nullptr);
            if (c.id != -1) EXPECT_EQ(::GetDlgItem(dialog, c.id), child);
            EXPECT_EQ(::GetDlgCtrlID(child) & 0xFFFF, c.id & 0xFFFF);
            EXPECT_EQ(_wcsicmp(ClassOf(child).c_str(), c.className), 0) << Narrow(ClassOf(child));
            EXPECT_EQ(TextOf(child), c.text);
            EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(child, GWL_STYLE)), c.style)
                << std::hex << ::GetWindowLongW(child, GWL_STYLE);

            const RECT expected = DialogUnits(dialog, c.x, c.y, c.width, c.height);
            const RECT actual = InDialog(dialog, child);
            EXPECT_EQ(actual.left, expected.left);
            EXPECT_EQ(actual.top, expected.top);
            if (c.id == IDC_ANIMATE) {
                // Opening the clip sizes the control to its 32 x 32 pixels.
                EXPECT_EQ(actual.right - actual.left, 32);
                EXPECT_EQ(actual.bottom - actual.top, 32);
            } else if (c.id == IDC_PORT || c.id == IDC_BAUD) {
                // The template's height is the dropped-down list's.
                EXPECT_EQ(actual.right, expected.right);
                RECT dropped{};
                ::SendMessageW(child, CB_GETDROPPEDCONTROLRECT, 0,
                               reinterpret_cast<LPARAM>(&dropped));
                EXPECT_EQ(dropped.bottom - dropped.top, expected.bottom - expected.top);
            } else {
                EXPECT_EQ(actual.right, expected.right);
                EXPECT_EQ(actual.bottom, expected.bottom);
            }
            child = ::GetWindow(child, GW_HWNDNEXT);
        }
        EXPECT_EQ(child, nullptr) << "a control more than the template's";
    });
}

TEST_F(DialogTemplateTest, TabWalksTheTabStopsInTemplateOrderFromTheBinaryName) {
    Run([](HWND dialog) {
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog, IDC_BINARY));
        const int order[] = {IDC_BINARY, IDC_BROWSE_BINARY, IDC_CONFIG, IDC_BROWSE_CONFIG,
                             IDC_PORT,   IDC_BAUD,          IDOK,       IDCANCEL,
                             IDC_BINARY};
        for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
            EXPECT_EQ(::GetNextDlgTabItem(dialog, ::GetDlgItem(dialog, order[i]), FALSE),
                      ::GetDlgItem(dialog, order[i + 1]))
                << "after " << order[i];
        }
    });
}

TEST_F(DialogTemplateTest, DialogIsAFixedCentredPopUpCaptionedKestrelwing) {
    Run([](HWND dialog) {
        EXPECT_EQ(TextOf(dialog), L"Kestrelwing");
        const auto style = static_cast<DWORD>(::GetWindowLongW(dialog, GWL_STYLE));
        const DWORD wanted = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        EXPECT_EQ(style & wanted, wanted) << std::hex << style;
        EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u) << std::hex << style;
        EXPECT_NE(::GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);

        RECT client{};
        ::GetClientRect(dialog, &client);
        const RECT expected = DialogUnits(dialog, 0, 0, 316, 69);
        EXPECT_EQ(client.right, expected.right);
        EXPECT_EQ(client.bottom, expected.bottom);

        RECT window{};
        ::GetWindowRect(dialog, &window);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT& area = monitor.rcWork;
        EXPECT_LE(std::abs((window.left + window.right) - (area.left + area.right)), 1);
        EXPECT_LE(std::abs((window.top + window.bottom) - (area.top + area.bottom)), 1);
    });
}

TEST_F(DialogTemplateTest, TitleBarCarriesBothImagesOfIcon128) {
    Run([](HWND dialog) {
        for (const auto [which, size] : {std::pair{ICON_BIG, 32}, std::pair{ICON_SMALL, 16}}) {
            const auto icon = reinterpret_cast<HICON>(
                ::SendMessageW(dialog, WM_GETICON, static_cast<WPARAM>(which), 0));
            ASSERT_NE(icon, nullptr) << "icon " << which;
            ICONINFO info{};
            ASSERT_TRUE(::GetIconInfo(icon, &info));
            BITMAP colour{};
            ::GetObjectW(info.hbmColor, sizeof colour, &colour);
            EXPECT_EQ(colour.bmWidth, size);
            EXPECT_EQ(colour.bmHeight, size);
            ::DeleteObject(info.hbmColor);
            ::DeleteObject(info.hbmMask);
        }
    });
}

}  // namespace
}  // namespace kw::test
