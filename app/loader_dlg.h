#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/busy_animation.h"
#include "app/dialog_window.h"
#include "app/download_observer.h"
#include "app/download_status.h"
#include "app/file_picker.h"
#include "app/help_viewer.h"
#include "app/port_list.h"
#include "app/progress_control.h"
#include "app/resource_ids.h"
#include "app/settings_store.h"
#include "app/status_line.h"
#include "app/ui_thread.h"
#include "app/ui_work_queue.h"
#include "image/message_sink.h"
#include "serial/comm_port.h"
#include "serial/loader_engine.h"

namespace kw {

// What a front end lends the dialog logic: its widgets behind small
// interfaces. Every one must outlive the CLoaderDlg.
struct DialogFrontEnd {
    DialogWindow& window;
    MessageSink& messages;  // a modal box: text, and the detail line as secondary text
    ProgressControl& progress;
    StatusLine& status;  // in the progress bar's row
    BusyAnimation& busy;
    FilePicker& picker;
    HelpViewer& help;
    UiThread& uiThread;
    DownloadObserver& downloads;
};

// The main dialog's logic, shared by every front end: the settings traffic,
// initialisation, the handlers and teardown. The front end creates the
// controls, calls the On* handlers from its events and RunUiWork() when woken.
// All members are called on the UI thread (the thread that constructs it).
class CLoaderDlg {
  public:
    static constexpr int IDD = IDD_LOADER_DIALOG;
    // The seven rates of the baud-rate list, in list order.
    static constexpr const char* kBaudRates[] = {"2400",  "4800",  "9600", "14400",
                                                 "19200", "38400", "57600"};

    // Reads "Directory". `seams`: the engine's test seams; their clock also
    // times the download's status.
    CLoaderDlg(DialogFrontEnd ui, SettingsStore& settings, CommPortOpener& opener,
               EngineSeams seams = {});
    // Writes "Directory"; runs OnDestroy if the front end has not; a download
    // still running is cancelled and waited for; the held port is restored.
    ~CLoaderDlg();
    CLoaderDlg(const CLoaderDlg&) = delete;
    CLoaderDlg& operator=(const CLoaderDlg&) = delete;

    // Once the controls exist, before the window shows: fills the rates,
    // lists the ports, restores port and rate, opens the port, loads the clip.
    // True: the focus goes to the first tab stop (the binary name).
    bool OnInitDialog();

    void OnBrowseBinary();  // button IDC_BROWSE_BINARY
    void OnBrowseConfig();  // button IDC_BROWSE_CONFIG
    // The binary box took Enter or lost the focus: a typed binary gets its
    // companion .cfg as a picked one would, when the configuration box is
    // empty.
    void OnBinaryEdited();
    // A selection the user made in IDC_PORT or IDC_BAUD (not one made by the
    // program): closes the port and opens the selected one at the selected rate.
    void OnCommSettingChange();
    // IDOK, "Download" and Enter: the refusals here, then the build and send on
    // a worker thread. A port that was let go because its device went away
    // (or that came while none was selected) is opened first, once a press.
    // Meanwhile the boxes, lists and buttons are disabled but "Exit", which
    // reads "Cancel"; the progress row tells how it goes and then how it
    // ended; afterwards the focus is in the binary box, so Enter downloads.
    void OnOK();
    // IDCANCEL, "Exit", Esc and the close box: cancels a running download
    // (after the current chunk; the dialog stays), otherwise ends the dialog.
    void OnCancel();
    // F1 and the "Help" entry: the user guide, or a message that says where
    // it is when no browser starts.
    void OnHelp();
    // Files dropped on the dialog (paths or file:// URLs): a .cfg goes to the
    // configuration box, anything else to the binary box as a picked binary
    // would. Several at once: the binaries first, so a dropped .cfg wins over
    // the companion.
    void OnDropFiles(const std::vector<std::string>& items);
    // The files named on the command line, after OnInitDialog: the binary as
    // a dropped one, then the configuration file when given.
    void OpenStartFiles(const std::string& binary, const std::string& config);
    // The window is going and its controls still exist: saves port and rate.
    // Runs once, however often it is called.
    void OnDestroy();

    // Every PortList::kPollInterval: when adapters came or went, lists the
    // ports again, keeps the selection (or takes the selected port back when
    // it returns) and lets go of the held port if its device went away. Never
    // probes the held port; does nothing during a download.
    void OnDevicePoll();

    // Where the system's devices are looked for (tests: a tree of their own).
    void SetDeviceRoots(const DeviceRoots& roots) { m_portList.SetDeviceRoots(roots); }

    // Serves what the download's worker waits for; the front end calls it when
    // UiThread::Wake() has asked for it.
    void RunUiWork();

    bool IsDownloading() const { return m_worker.joinable(); }
    // Serves the worker until the running download has ended and
    // DownloadFinished has been told. At once when none runs.
    void WaitForDownload();

    CLoaderEngine& Engine() { return m_engine; }
    const CLoaderEngine& Engine() const { return m_engine; }
    const std::string& Directory() const { return m_strDirectory; }
    // How the last download ended, as the engine returned it.
    const SendResult& LastResult() const { return m_lastResult; }

  private:
    class UiThreadMessages;
    class UiThreadProgress;

    // The data exchange, on the UI thread. Into the values: the selected
    // entry of each list (empty when none) and the text of each box, as a
    // download request.
    DownloadRequest ReadControls();
    // Into the controls: the text of each box; in each list, the first entry
    // that begins with the value in any letter case (so an empty value takes
    // the first entry), the selection staying when none does.
    void WriteControls(const DownloadRequest& values);

    void DropGonePort();
    // A binary chosen by a picker, a drop or the command line: the binary box,
    // the remembered folder, and the companion .cfg (or none) in the
    // configuration box.
    void TakeBinary(DownloadRequest& values, const PickedFile& picked);
    void TakeConfig(DownloadRequest& values, const PickedFile& picked);
    void SetBusy(bool busy);
    // `port`: the port the download was asked of.
    void FinishDownload(const SendResult& result, const std::string& port);

    DialogFrontEnd m_ui;
    SettingsStore& m_settings;
    CommPortOpener& m_opener;
    UiWorkQueue m_uiWork;
    DownloadStatus m_status;
    std::unique_ptr<UiThreadMessages> m_messages;
    std::unique_ptr<UiThreadProgress> m_progress;
    PortList m_portList;         // before the engine, which resolves through its map
    bool m_openPending = false;  // the selected port awaits its open by Download
    CLoaderEngine m_engine;
    std::string m_strDirectory;
    std::thread m_worker;
    SendResult m_lastResult;
    bool m_windowDestroyed = false;
    bool m_destroying = false;  // no DownloadFinished from the destructor
};

}  // namespace kw
