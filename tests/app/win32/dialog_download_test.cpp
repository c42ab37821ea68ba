// Real downloads from the Win32 dialog over Wine's serial emulation to
// simulated cartridges: the binary typed into its box, "Download", the
// progress bar stepping; then, after a choice of another port, "Exit" during
// a slow download cancels it. Run by scripts/wine-dialog-test.sh, which maps
// COM5 to a simulator that checks the bytes, COM6 to one that takes them at
// the line rate, and names the files:
//   KW_DIALOG_BINARY, KW_DIALOG_CONFIG  the first download (any script)
//   KW_DIALOG_LARGE                     an image too large to send quickly
#include <windows.h>
// windows.h first
#include <commctrl.h>

#include <set>

#include "app/resource_ids.h"
#include "app/win32/label_fonts.h"
#include "tests/app/win32/dialog_fixture.h"

namespace kw::test {
namespace {

std::wstring Variable(const wchar_t* name) {
    wchar_t value[2048] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 2048);
    return length > 0 && length < 2048 ? value : L"";
}

// What takes no input while a download runs.
constexpr int kInputControls[] = {IDC_BINARY, IDC_BROWSE_BINARY, IDC_CONFIG, IDC_BROWSE_CONFIG,
                                  IDC_PORT,   IDC_BAUD,          IDOK};

class DialogDownloadTest : public DialogFixture {
  protected:
    void SetUp() override {
        DeleteSettings();  // KESTRELWING_PORTS is the script's: COM5 and COM6
        m_opener = m_system.get();
    }

    // Serves the dialog until the download ends, noting every position the
    // bar showed while it was visible, whether the animation showed, and the
    // busy state ("Download" disabled, "Exit" reading "Cancel").
    void FollowDownload(HWND dialog, const std::function<void(int position)>& onPosition = {}) {
        const HWND bar = ::GetDlgItem(dialog, IDC_PROGRESS);
        const HWND clip = ::GetDlgItem(dialog, IDC_ANIMATE);
        m_busyShown = ControlText(dialog, IDCANCEL) == L"Cancel";
        for (const int id : kInputControls)
            m_busyShown = m_busyShown && !::IsWindowEnabled(::GetDlgItem(dialog, id));
        EXPECT_TRUE(PumpUntil(
            [&] {
                if (::IsWindowVisible(bar)) {
                    const auto position = static_cast<int>(::SendMessageW(bar, PBM_GETPOS, 0, 0));
                    if (m_positions.insert(position).second) {
                        ExpectWholeBarAndReadableStatus(dialog);
                        if (onPosition) onPosition(position);
                    }
                }
                if (::IsWindowVisible(clip)) m_clipShown = true;
                return !m_box->Logic().IsDownloading();
            },
            std::chrono::seconds(90)));
        // The row stays with the outcome under the bar until the next action.
        EXPECT_TRUE(::IsWindowVisible(bar)) << "the row stays at the end";
        EXPECT_FALSE(::IsWindowVisible(clip)) << "the animation hides at the end";
        for (const int id : kInputControls) EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dialog, id)));
        EXPECT_EQ(ControlText(dialog, IDCANCEL), L"Exit");
        ExpectWholeBarAndReadableStatus(dialog);
        // Enter downloads again: the focus is off "Cancel", "Download" the default.
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog, IDC_BINARY));
        EXPECT_EQ(LOWORD(::SendMessageW(dialog, DM_GETDEFID, 0, 0)), IDOK);
    }

    // Nothing covers the bar, and the status beside it shows its whole text
    // at the dialog's font: as wide and as tall as its line.
    static void ExpectWholeBarAndReadableStatus(HWND dialog) {
        const HWND bar = ::GetDlgItem(dialog, IDC_PROGRESS);
        const HWND status = ::GetDlgItem(dialog, IDC_STATUS);
        EXPECT_EQ(::GetWindow(bar, GW_CHILD), nullptr) << "a window on the bar";
        RECT barRect{}, statusRect{}, overlap{};
        ::GetWindowRect(bar, &barRect);
        ::GetWindowRect(status, &statusRect);
        EXPECT_FALSE(::IntersectRect(&overlap, &barRect, &statusRect)) << "the status covers the bar";
        const HDC dc = ::GetDC(status);
        const HGDIOBJ old = ::SelectObject(
            dc, reinterpret_cast<HFONT>(::SendMessageW(status, WM_GETFONT, 0, 0)));
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(dc, &metrics);
        ::SelectObject(dc, old);
        ::ReleaseDC(status, dc);
        RECT client{};
        ::GetClientRect(status, &client);
        EXPECT_LE(metrics.tmHeight, client.bottom) << "descenders cut";
        EXPECT_TRUE(win32::LabelTextFits(status)) << Narrow(Status(dialog));
    }

    // The status line, empty when none shows.
    static std::wstring Status(HWND dialog) {
        const HWND text = ::GetDlgItem(dialog, IDC_STATUS);
        if (!text || !::IsWindowVisible(text)) return {};
        wchar_t buffer[256] = {};
        ::GetWindowTextW(text, buffer, 256);
        return buffer;
    }

    std::unique_ptr<CommPortOpener> m_system = MakeSystemPortOpener();
    std::set<int> m_positions;
    bool m_clipShown = false;
    bool m_busyShown = false;
};

TEST_F(DialogDownloadTest, SendsTheTypedBinaryThenCancelsASlowSecondDownload) {
    const std::wstring binary = Variable(L"KW_DIALOG_BINARY");
    const std::wstring config = Variable(L"KW_DIALOG_CONFIG");
    const std::wstring large = Variable(L"KW_DIALOG_LARGE");
    ASSERT_FALSE(binary.empty() || config.empty() || large.empty())
        << "run by scripts/wine-dialog-test.sh";

    Run([&](HWND dialog) {
        ASSERT_EQ(Entries(dialog, IDC_PORT), (std::vector<std::wstring>{L"COM5", L"COM6"}));
        EXPECT_EQ(SelectedEntry(dialog, IDC_BAUD), L"57600");
        ASSERT_TRUE(m_box->Logic().Engine().PortReady()) << "COM5 did not open";
        ASSERT_TRUE(m_boxes.empty()) << m_boxes.front().text;

        ::SetDlgItemTextW(dialog, IDC_BINARY, binary.c_str());
        ::SetDlgItemTextW(dialog, IDC_CONFIG, config.c_str());
        ::SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(m_box->Logic().IsDownloading());
        FollowDownload(dialog);
        EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().text;
        EXPECT_TRUE(m_clipShown);
        EXPECT_TRUE(m_busyShown);
        const std::wstring sent = L"Sent " +
                                  std::to_wstring(m_box->Logic().LastResult().length) +
                                  L" bytes to COM5 (";
        EXPECT_EQ(Status(dialog).rfind(sent, 0), 0u) << Narrow(Status(dialog));
        // One step a 1024-byte chunk, and the bar seen on its way.
        const auto chunks = static_cast<int>((m_box->Logic().LastResult().length + 1023) / 1024);
        EXPECT_EQ(*m_positions.rbegin(), chunks);
        EXPECT_GE(m_positions.size(), 3u);

        // The user chooses COM6: the dialog closes COM5 and opens COM6.
        ::SendDlgItemMessageW(dialog, IDC_PORT, CB_SETCURSEL, 1, 0);
        ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PORT, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDC_PORT)));
        ASSERT_TRUE(m_box->Logic().Engine().PortReady()) << "COM6 did not open";
        EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().text;

        m_positions.clear();
        ::SetDlgItemTextW(dialog, IDC_BINARY, large.c_str());
        ::SetDlgItemTextW(dialog, IDC_CONFIG, L"");
        ::SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        // "Exit" once two chunks are out: the download stops after its chunk
        // (each step waits for this thread, so it cannot run far ahead), and
        // the dialog stays.
        bool cancelled = false;
        FollowDownload(dialog, [&](int position) {
            if (position >= 2 && !cancelled) {
                cancelled = true;
                ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                               reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDCANCEL)));
            }
        });
        ASSERT_TRUE(cancelled) << (m_boxes.empty() ? "no message" : m_boxes.front().text);
        EXPECT_LT(*m_positions.rbegin(), 128) << "it ran to the end";
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, "Download cancelled!");
        EXPECT_EQ(Status(dialog).rfind(L"Download cancelled after ", 0), 0u)
            << Narrow(Status(dialog));
        EXPECT_TRUE(::IsWindowVisible(dialog));

        // Enter, as the dialog's keyboard handling sees it, downloads again.
        MSG enter{::GetFocus(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
        ::IsDialogMessageW(dialog, &enter);
        EXPECT_TRUE(::IsWindowVisible(dialog));
        ASSERT_TRUE(m_box->Logic().IsDownloading()) << "Enter did not download";
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        FollowDownload(dialog);
    });
}

}  // namespace
}  // namespace kw::test
