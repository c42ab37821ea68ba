/*
 * Runs the loader dialog from its resource template and forwards its commands, dropped files,
 * timer ticks and help requests to the shared CLoaderDlg logic. DialogProc finds the instance
 * through the pointer stored with the window on WM_INITDIALOG. OnInitDialog attaches the widget
 * wrappers and owners to the new window, and OnDestroyWindow detaches them again. A worker thread
 * reaches the UI thread through Wake, which posts kWakeMessage while m_wakeTarget holds the
 * window; a download's start and end switch the input hold on and off.
 */
#include "app/win32/loader_dialog_box.h"

#include <shellapi.h>

#include <vector>

#include "app/control_descriptions.h"
#include "platform/wide_text.h"

namespace kw::win32 {
namespace {

// The template is placed at 0, 0: the dialog centres itself on its monitor's
// work area, as a dialog without a position of its own is shown.
void CentreOnScreen(HWND dialog) {
    RECT window{};
    ::GetWindowRect(dialog, &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    // A 400-pixel-wide window on a work area from 0 to 1920 gets its left edge at (1920 - 400) / 2
    // = 760; the monitor is taken from the window, falling back to the primary one.
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    ::SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// m_logic is built from references to the widget members, which already exist because it is
// declared after them; the dialog passes itself as both UiThread and DownloadObserver.
LoaderDialogBox::LoaderDialogBox(SettingsStore& settings, CommPortOpener& opener,
                                 MessageBoxSink& messages, OpenFilePicker& picker,
                                 ShellHelpViewer& help, AccessibleNames& names)
    : m_messages(messages),
      m_picker(picker),
      m_help(help),
      m_names(names),
      m_logic(DialogFrontEnd{m_window, m_messages, m_progress, m_status, m_busy, m_picker, m_help,
                             *this, *this},
              settings, opener) {}

void LoaderDialogBox::SetStartFiles(std::string binary, std::string config) {
    m_startBinary = std::move(binary);
    m_startConfig = std::move(config);
}

LoaderDialogBox::~LoaderDialogBox() = default;

INT_PTR LoaderDialogBox::DoModal() {
    // There is no owner window; the instance pointer travels as the creation parameter and reaches
    // WM_INITDIALOG as lParam.
    return ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_LOADER_DIALOG),
                             nullptr, DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK LoaderDialogBox::DialogProc(HWND dialog, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        return reinterpret_cast<LoaderDialogBox*>(lParam)->OnInitDialog(dialog);
    }
    // Messages that arrive before WM_INITDIALOG find no pointer yet and get the default handling.
    auto* self = reinterpret_cast<LoaderDialogBox*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    return self ? self->OnMessage(message, wParam, lParam) : FALSE;
}

BOOL LoaderDialogBox::OnInitDialog(HWND dialog) {
    // The window wrapper is attached first, because the tooltips, the logic's start-up and the
    // start files all act on its controls.
    m_window.Attach(dialog);
    m_progress.Attach(::GetDlgItem(dialog, IDC_PROGRESS));
    m_status.Attach(::GetDlgItem(dialog, IDC_STATUS));
    m_busy.Attach(::GetDlgItem(dialog, IDC_ANIMATE));
    m_messages.SetOwner(dialog);
    m_picker.SetOwner(dialog);
    m_help.SetOwner(dialog);
    // From here on, Wake can post to the dialog.
    m_wakeTarget.store(dialog);
    m_labelFonts.Fit(dialog);
    CentreOnScreen(dialog);
    for (const ControlDescription& d : ControlDescriptions()) m_window.SetToolTip(d.id, d.toolTip);
    m_names.Name(dialog);
    // Help without F1: an entry of the system menu (the template has no room
    // for a button).
    const HMENU systemMenu = ::GetSystemMenu(dialog, FALSE);
    ::AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(systemMenu, MF_STRING, kHelpMenuCommand, L"&Help\tF1");
    ::DragAcceptFiles(dialog, TRUE);
    // The logic's answer becomes the WM_INITDIALOG return value: TRUE lets the system focus the
    // first control.
    const BOOL focusFirst = m_logic.OnInitDialog() ? TRUE : FALSE;
    if (!m_startBinary.empty() || !m_startConfig.empty())
        m_logic.OpenStartFiles(m_startBinary, m_startConfig);
    ::SetTimer(dialog, kDevicePollTimer,
               static_cast<UINT>(PortList::kPollInterval.count()), nullptr);
    return focusFirst;
}

INT_PTR LoaderDialogBox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case kWakeMessage:
            m_logic.RunUiWork();
            return TRUE;
        case WM_TIMER:
            if (wParam == kDevicePollTimer) m_logic.OnDevicePoll();
            return TRUE;
        case WM_HELP:  // F1
            m_logic.OnHelp();
            return TRUE;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of the command, so they are masked off; every
            // other system command returns FALSE and keeps its default handling.
            if ((wParam & 0xFFF0) != kHelpMenuCommand) return FALSE;
            m_logic.OnHelp();
            return TRUE;
        case WM_DROPFILES:
            OnDropFiles(reinterpret_cast<HDROP>(wParam));
            return TRUE;
        case WM_DESTROY:
            OnDestroyWindow();
            return FALSE;
        default:
            (void)lParam;
            return FALSE;
    }
}

void LoaderDialogBox::OnCommand(int id, int notification) {
    switch (id) {
        case IDOK:
            m_logic.OnOK();
            break;
        case IDCANCEL:  // "Exit", Esc and the close box
            m_logic.OnCancel();
            break;
        case IDC_BINARY:
            if (notification == EN_KILLFOCUS) m_logic.OnBinaryEdited();
            break;
        case IDC_BROWSE_BINARY:
            if (notification == BN_CLICKED) m_logic.OnBrowseBinary();
            break;
        case IDC_BROWSE_CONFIG:
            if (notification == BN_CLICKED) m_logic.OnBrowseConfig();
            break;
        case IDC_PORT:
        case IDC_BAUD:
            // Sent for the user's choices only, not for CB_SETCURSEL.
            if (notification == CBN_SELCHANGE) m_logic.OnCommSettingChange();
            break;
        default:
            break;
    }
}

void LoaderDialogBox::OnDropFiles(HDROP drop) {
    std::vector<std::string> paths;
    // Index 0xFFFFFFFF asks for the number of files. For each file, a first call gives the length
    // without the NUL, and a second copies the path into a buffer one larger.
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring path(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        path.resize(::DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
        paths.push_back(Narrow(path));
    }
    ::DragFinish(drop);
    // The drop handle is released before the logic runs, so only the copied paths are passed on.
    m_logic.OnDropFiles(paths);
}

void LoaderDialogBox::OnDestroyWindow() {
    ::KillTimer(m_window.Handle(), kDevicePollTimer);
    m_inputHold.End();
    // The controls still exist here.
    m_logic.OnDestroy();
    m_names.Clear(m_window.Handle());
    // A worker that calls Wake after this posts nothing.
    m_wakeTarget.store(nullptr);
    m_messages.SetOwner(nullptr);
    m_picker.SetOwner(nullptr);
    m_help.SetOwner(nullptr);
    m_status.Attach(nullptr);
    m_progress.Attach(nullptr);
    m_busy.Attach(nullptr);
    m_window.Attach(nullptr);
    m_labelFonts.Release();
}

void LoaderDialogBox::Wake() {
    // Called from the worker thread; PostMessageW only queues the message, so RunUiWork runs later
    // on the dialog's own thread.
    if (const HWND target = m_wakeTarget.load()) ::PostMessageW(target, kWakeMessage, 0, 0);
}

// Input stays held from the download's start until DownloadFinished ends it, whatever the outcome.
void LoaderDialogBox::DownloadStarted() { m_inputHold.Begin(m_window.Handle()); }

void LoaderDialogBox::DownloadFinished(bool) { m_inputHold.End(); }

}  // namespace kw::win32
