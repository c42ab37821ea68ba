// Dialog 102 as the system builds it from the program's resources: controls
// found by number, their classes, texts, styles, places in dialog units and
// tab order; the icon, the clip, the rate list and the version.
#include <windows.h>
// windows.h first
#include <commctrl.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "app/resource_ids.h"
#include "app/win32/label_fonts.h"
#include "tests/app/win32/dialog_fixture.h"

namespace kw::test {
namespace {

// One expected control of dialog 102; the table is compared item by item with the parsed template,
// and its numbers then with the live windows.
struct ControlCase {
    int id;  // -1: a static text without a number of its own
    const wchar_t* className;
    const wchar_t* text;
    int x, y, width, height;  // dialog units
    DWORD style;              // everything the control carries
};

// Visible child; the progress bar, status and animation use bare WS_CHILD, so they start hidden,
// as the visibility check in the layout test requires.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Bordered edit box that scrolls sideways as text grows and is reached by Tab.
constexpr DWORD kEdit = kChild | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
// Drop-down list with no typed entry, a scroll bar and a tab stop; the port list adds CBS_SORT.
constexpr DWORD kList = kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;

// In template order, which is the tab order.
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
    // Beside the bar, not over it: the whole bar stays a measure.
    {IDC_STATUS, L"Static", L"", 5, 66, 257, 10, WS_CHILD | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS},
    {IDC_ANIMATE, ANIMATE_CLASSW, L"Animate1", 278, 44, 20, 20, WS_CHILD},
};

// One item of the extended dialog template, as the resource holds it.
struct TemplateItem {
    DWORD style = 0;
    DWORD exStyle = 0;
    // Dialog units, read as signed shorts.
    int x = 0, y = 0, width = 0, height = 0;
    // Read from a DWORD and cast, so 0xFFFFFFFF becomes -1, matching the table's -1 for unnumbered
    // statics.
    int id = 0;
    // Always a name, even when the template stores an atom; see NameOrNumber.
    std::wstring className;
    std::wstring text;
};

// The header as parsed; pointSize and font stay 0 and empty unless DS_SETFONT is set.
struct DialogTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::wstring caption;
    int pointSize = 0;
    std::wstring font;
    std::vector<TemplateItem> items;
};

// Reads DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items.
class TemplateReader {
  public:
    // data must point at the start of the template; the reader does no bounds checks and reads as
    // far as the template's own fields and counts direct.
    explicit TemplateReader(const BYTE* data) : m_at(data) {}

    // Reads the header fields in their fixed order, then count items, each starting on a 4-byte
    // boundary, hence Align before each one.
    DialogTemplate Read() {
        DialogTemplate d;
        // dlgVer 1 and signature 0xFFFF mark DLGTEMPLATEEX; every offset after this point assumes
        // that layout.
        EXPECT_EQ(Word(), 1) << "version";
        EXPECT_EQ(Word(), 0xFFFF) << "an extended template";
        Dword();  // help id
        d.exStyle = Dword();
        d.style = Dword();
        const int count = Word();
        d.x = Short(), d.y = Short(), d.width = Short(), d.height = Short();
        NameOrNumber();  // menu
        NameOrNumber();  // class
        d.caption = Text();
        if (d.style & DS_SETFONT) {
            d.pointSize = Word();
            // Weight is one WORD; italic and character set are a byte each, skipped together as
            // the second WORD.
            Word(), Word();  // weight, italic and character set
            d.font = Text();
        }
        for (int i = 0; i < count; ++i) {
            Align();
            TemplateItem item;
            Dword();  // help id
            item.exStyle = Dword();
            item.style = Dword();
            item.x = Short(), item.y = Short(), item.width = Short(), item.height = Short();
            item.id = static_cast<int>(Dword());
            item.className = NameOrNumber();
            item.text = NameOrNumber();
            // The WORD is the byte count of the creation data that follows; Word() has already
            // moved past it, so only the data itself is skipped, and a count of 0 skips nothing
            // more.
            m_at += Word();  // creation data
            d.items.push_back(item);
        }
        return d;
    }

  private:
    // memcpy, because m_at need not be aligned for a WORD; advances by 2 bytes.
    WORD Word() {
        WORD value;
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    short Short() { return static_cast<short>(Word()); }
    DWORD Dword() {
        DWORD value;
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    // Reads UTF-16 units up to the terminating 0, which is consumed but not kept.
    std::wstring Text() {
        std::wstring text;
        for (WORD c = Word(); c != 0; c = Word()) text += static_cast<wchar_t>(c);
        return text;
    }
    // A name, or 0xFFFF and a number: the predefined classes by their atoms.
    std::wstring NameOrNumber() {
        // Peeked without advancing, so Text can read this unit itself when it starts a name.
        WORD first;
        std::memcpy(&first, m_at, sizeof first);
        if (first != 0xFFFF) return Text();
        // Skips the 0xFFFF marker.
        Word();
        const WORD number = Word();
        switch (number) {
            case 0x80: return L"Button";
            case 0x81: return L"Edit";
            case 0x82: return L"Static";
            case 0x85: return L"ComboBox";
            // Any other atom comes back as its decimal number after #, e.g. 0x83 gives #131.
            default: return L"#" + std::to_wstring(number);
        }
    }
    // Aligns by absolute address, which matches the template's own 4-byte alignment only when the
    // template itself starts on such a boundary.
    void Align() {
        while (reinterpret_cast<std::uintptr_t>(m_at) % 4 != 0) ++m_at;
    }

    const BYTE* m_at;
};

// Looks up IDD_LOADER_DIALOG in the running executable's own resources; when it is absent the
// result is empty, so the tests' item-count assertions fail.
DialogTemplate Template102() {
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(IDD_LOADER_DIALOG),
                                        MAKEINTRESOURCEW(5));  // RT_DIALOG
    if (!found) return {};
    return TemplateReader(static_cast<const BYTE*>(::LockResource(::LoadResource(module, found))))
        .Read();
}

// Where the dialog manager puts an item: position and size each mapped from
// dialog units.
RECT Placed(HWND dialog, int x, int y, int width, int height) {
    // Position and size are mapped separately because MapDialogRect rounds each value on its own;
    // mapping x + width as one coordinate can differ by a pixel from mapped x plus mapped width.
    RECT position{x, y, x, y};
    RECT size{0, 0, width, height};
    ::MapDialogRect(dialog, &position);
    ::MapDialogRect(dialog, &size);
    return {position.left, position.top, position.left + size.right, position.top + size.bottom};
}

// A window's rectangle in the client coordinates of `dialog`.
RECT InDialog(HWND dialog, HWND window) {
    RECT rect{};
    ::GetWindowRect(window, &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::wstring ClassOf(HWND window) {
    // Longer class names are cut at 63 characters.
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window) {
    // Longer texts are cut at 127 characters.
    wchar_t text[128] = {};
    ::GetWindowTextW(window, text, 128);
    return text;
}

// Parses the resource alone, without creating the dialog, so it checks what the template says
// apart from how the system lays it out.
TEST(DialogTemplate102Test, HoldsTheControlsInOrderWithKindTextPlaceAndStyle) {
    const DialogTemplate d = Template102();
    EXPECT_EQ(d.caption, L"Kestrelwing");
    EXPECT_EQ(d.style, static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU |
                                          DS_MODALFRAME | DS_SETFONT));
    EXPECT_EQ(d.exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
    // The dialog's own size in dialog units; the fixed-size test maps the same 316 x 79 and
    // compares the client area.
    EXPECT_EQ((std::array{d.x, d.y, d.width, d.height}), (std::array{0, 0, 316, 79}));
    EXPECT_EQ(d.pointSize, 8);
    EXPECT_EQ(d.font, L"MS Sans Serif");
    // ASSERT, so a count mismatch stops before the loop indexes past kControls.
    ASSERT_EQ(d.items.size(), std::size(kControls));
    for (std::size_t i = 0; i < d.items.size(); ++i) {
        const TemplateItem& item = d.items[i];
        const ControlCase& c = kControls[i];
        SCOPED_TRACE(testing::Message() << "item " << i << ", control " << c.id);
        EXPECT_EQ(item.id, c.id);
        // Window class names match without regard to case.
        EXPECT_EQ(_wcsicmp(item.className.c_str(), c.className), 0) << Narrow(item.className);
        EXPECT_EQ(item.text, c.text);
        EXPECT_EQ((std::array{item.x, item.y, item.width, item.height}),
                  (std::array{c.x, c.y, c.width, c.height}));
        // Exact match, so any extra style bit in the resource fails here; the hex print shows
        // which.
        EXPECT_EQ(item.style, c.style) << std::hex << item.style;
        EXPECT_EQ(item.exStyle, 0u) << std::hex << item.exStyle;
    }
}

// Uses DialogFixture, which runs the real dialog modally and calls each script from inside its
// loop.
class DialogTemplateTest : public DialogFixture {};

// Walks the dialog's children in Z order alongside the template items, expecting the n-th child to
// be the n-th item.
TEST_F(DialogTemplateTest, ControlsStandWhereTheTemplateSaysFoundByNumber) {
    const DialogTemplate d = Template102();
    ASSERT_EQ(d.items.size(), std::size(kControls));
    Run([&](HWND dialog) {
        HWND child = ::GetWindow(dialog, GW_CHILD);
        for (const TemplateItem& item : d.items) {
            SCOPED_TRACE(testing::Message() << "control " << item.id << " " << Narrow(item.text));
            ASSERT_NE(child, nullptr);
            // Unnumbered statics all share -1, so GetDlgItem cannot single them out; they are
            // matched by position only.
            if (item.id != -1) {
                EXPECT_EQ(::GetDlgItem(dialog, item.id), child);
            }
            EXPECT_EQ(_wcsicmp(ClassOf(child).c_str(), item.className.c_str()), 0)
                << Narrow(ClassOf(child));
            EXPECT_EQ(::IsWindowVisible(child) != FALSE, (item.style & WS_VISIBLE) != 0);
            if (_wcsicmp(item.className.c_str(), L"Static") == 0 ||
                _wcsicmp(item.className.c_str(), L"Button") == 0) {
                EXPECT_EQ(TextOf(child), item.text);
            }
            if (_wcsicmp(item.className.c_str(), L"Static") == 0) {
                EXPECT_TRUE(win32::LabelTextFits(child)) << "the label's text is cut";
            }

            // Expected pixels from the template's dialog units, compared with the child's
            // rectangle in the same client coordinates.
            const RECT expected = Placed(dialog, item.x, item.y, item.width, item.height);
            const RECT actual = InDialog(dialog, child);
            EXPECT_EQ(actual.left, expected.left);
            EXPECT_EQ(actual.top, expected.top);
            if (item.id == IDC_ANIMATE) {
                // Opening the clip sizes the control to its 32 x 32 pixels.
                EXPECT_EQ(actual.right - actual.left, 32);
                EXPECT_EQ(actual.bottom - actual.top, 32);
            } else if (_wcsicmp(item.className.c_str(), L"ComboBox") == 0) {
                // A closed list is as tall as its field; the template's height
                // is the dropped list's, which the system fits to its entries.
                EXPECT_EQ(actual.right, expected.right);
            } else {
                EXPECT_EQ(actual.right, expected.right);
                EXPECT_EQ(actual.bottom, expected.bottom);
            }
            // Next sibling; once every item is matched there must be none left.
            child = ::GetWindow(child, GW_HWNDNEXT);
        }
        EXPECT_EQ(child, nullptr) << "a control more than the template's";
    });
}

// Focus starts on the binary name box; static labels and the hidden controls carry no tab stop, so
// Tab skips them.
TEST_F(DialogTemplateTest, TabWalksTheTabStopsInTemplateOrderFromTheBinaryName) {
    Run([](HWND dialog) {
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog, IDC_BINARY));
        const int order[] = {IDC_BINARY, IDC_BROWSE_BINARY, IDC_CONFIG, IDC_BROWSE_CONFIG,
                             IDC_PORT,   IDC_BAUD,          IDOK,       IDCANCEL,
                             IDC_BINARY};
        // Checks each pair i, i + 1; with 9 entries that is 8 steps, the last from IDCANCEL
        // wrapping back to IDC_BINARY.
        for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
            EXPECT_EQ(::GetNextDlgTabItem(dialog, ::GetDlgItem(dialog, order[i]), FALSE),
                      ::GetDlgItem(dialog, order[i + 1]))
                << "after " << order[i];
        }
    });
}

TEST_F(DialogTemplateTest, DialogIsAFixedSizeWindowCentredOnTheScreen) {
    Run([](HWND dialog) {
        EXPECT_EQ(TextOf(dialog), L"Kestrelwing");
        const auto style = static_cast<DWORD>(::GetWindowLongW(dialog, GWL_STYLE));
        // No minimize or maximize box and no sizing border, so the user cannot change the dialog's
        // size.
        EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u) << std::hex << style;

        RECT client{};
        ::GetClientRect(dialog, &client);
        // The client area must equal the template's 316 x 79 dialog units mapped to pixels.
        const RECT expected = Placed(dialog, 0, 0, 316, 79);
        EXPECT_EQ(client.right, expected.right);
        EXPECT_EQ(client.bottom, expected.bottom);

        RECT window{};
        ::GetWindowRect(dialog, &window);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
        const RECT& area = monitor.rcWork;
        // Compares doubled centres to avoid halving, within 1 pixel for odd sums: a window
        // spanning 100..700 in a work area of 0..800 gives 800 against 800.
        EXPECT_LE(std::abs((window.left + window.right) - (area.left + area.right)), 1);
        EXPECT_LE(std::abs((window.top + window.bottom) - (area.top + area.bottom)), 1);
    });
}

TEST_F(DialogTemplateTest, TitleBarCarriesBothImagesOfIcon128) {
    Run([](HWND dialog) {
        for (const auto& [which, size] : {std::pair{ICON_BIG, 32}, std::pair{ICON_SMALL, 16}}) {
            const auto icon = reinterpret_cast<HICON>(
                ::SendMessageW(dialog, WM_GETICON, static_cast<WPARAM>(which), 0));
            ASSERT_NE(icon, nullptr) << "icon " << which;
            ICONINFO info{};
            // GetIconInfo hands out new colour and mask bitmaps that the caller must delete, done
            // after the checks.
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
