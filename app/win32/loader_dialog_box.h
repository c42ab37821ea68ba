#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "app/loader_dlg.h"
#include "app/win32/accessible_names.h"
#include "app/win32/busy_clip.h"
#include "app/win32/dialog_window.h"
#include "app/win32/input_hold.h"
#include "app/win32/label_fonts.h"
#include "app/win32/message_box_sink.h"
#include "app/win32/open_file_picker.h"
#include "app/win32/progress_bar.h"
#include "app/win32/shell_help_viewer.h"
#include "app/win32/status_text.h"

namespace kw::win32 {

// The Win32 dialog: template 102 run by the system's modal dialog loop, its
// messages turned into calls of the shared dialog logic, and the widgets the
// logic drives. Everything it is given must outlive it.
class LoaderDialogBox : private UiThread, private DownloadObserver {
  public:
    // Posted to the dialog when the download's worker needs the UI thread.
    static constexpr UINT kWakeMessage = WM_APP + 1;
    // The timer that looks for serial adapters plugged in or pulled out.
    static constexpr UINT_PTR kDevicePollTimer = 1;
    // The system menu's "Help" (a multiple of 16 below the system's own, 0xF000).
    static constexpr UINT kHelpMenuCommand = 0x0010;

    // Constructs the logic, which reads "Directory".
    LoaderDialogBox(SettingsStore& settings, CommPortOpener& opener, MessageBoxSink& messages,
                    OpenFilePicker& picker, ShellHelpViewer& help, AccessibleNames& names);
    ~LoaderDialogBox() override;
    LoaderDialogBox(const LoaderDialogBox&) = delete;
    LoaderDialogBox& operator=(const LoaderDialogBox&) = delete;

    // The files named on the command line, put in the boxes as the dialog
    // initialises.
    void SetStartFiles(std::string binary, std::string config);

    // Creates the dialog from the program's resources and runs it until it
    // ends: IDCANCEL, or -1 when it could not be created.
    INT_PTR DoModal();

    // The dialog window while it exists, else nullptr.
    HWND Window() const { return m_window.Handle(); }
    CLoaderDlg& Logic() { return m_logic; }

  private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL OnInitDialog(HWND dialog);
    void OnCommand(int id, int notification);
    void OnDropFiles(HDROP drop);
    void OnDestroyWindow();

    void Wake() override;
    void DownloadStarted() override;
    void DownloadFinished(bool succeeded) override;

    MessageBoxSink& m_messages;
    OpenFilePicker& m_picker;
    ShellHelpViewer& m_help;
    AccessibleNames& m_names;
    Win32DialogWindow m_window;
    ProgressBar m_progress;
    StatusText m_status;
    BusyClip m_busy;
    InputHold m_inputHold;
    LabelFonts m_labelFonts;
    std::string m_startBinary;
    std::string m_startConfig;
    // Read by the worker's Wake; cleared when the window goes.
    std::atomic<HWND> m_wakeTarget{nullptr};
    // Last: it may still call the members above while it is destroyed.
    CLoaderDlg m_logic;
};

}  // namespace kw::win32
